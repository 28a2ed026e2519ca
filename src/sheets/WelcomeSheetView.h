#pragma once
// The welcome sheet: the application's main abilities, shown once. However it goes away,
// it records under "quillmarkdesk.didShowWelcome" that it was shown, so later windows (in
// this run and later ones) do not show it again. It changes nothing else. Main thread only.

#include "sheets/SheetDialog.h"

namespace qmd {

class WelcomeSheetView : public SheetDialog {
    Q_OBJECT
public:
    static inline const QString kDidShowWelcomeKey = QStringLiteral("quillmarkdesk.didShowWelcome");
    static constexpr int kWidth = 480;

    explicit WelcomeSheetView(QWidget *parent = nullptr);
    ~WelcomeSheetView() override;

    // True once the sheet has gone away in this or an earlier run.
    static bool didShowWelcome();

    void done(int result) override;

private:
    static void markWelcomeShown();
};

} // namespace qmd
