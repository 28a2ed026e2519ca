#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("quillmarkdesk"));
    QApplication::setApplicationName(QStringLiteral("quillmarkdesk"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quill Mark Desk"));

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Quill Mark Desk"));
    window.setMinimumSize(1060, 680);
    auto *label = new QLabel(QStringLiteral("Quill Mark Desk — a PDF viewer and editor"), &window);
    label->setAlignment(Qt::AlignCenter);
    window.setCentralWidget(label);
    window.show();
    return app.exec();
}
