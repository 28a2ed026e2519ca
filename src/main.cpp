#include "shell/QuillMarkDeskApp.h"

int main(int argc, char **argv)
{
    return qmd::runQuillMarkDesk(argc, argv);
}
