#pragma once
// Asking for the password of a protected document. Main thread only.

namespace qmd {

class PdfDocument;

// Unlocks a locked document by asking for its password until it is right or the user
// cancels; "Incorrect Password" follows every wrong one. True when the document is
// unlocked (at once when it was not locked). The password that worked is remembered with
// the document (DocumentPasswords.h).
bool promptForPassword(PdfDocument &document);

} // namespace qmd
