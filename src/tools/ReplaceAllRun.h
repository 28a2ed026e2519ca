#pragma once
// One Replace All over one document, done a small piece at a time so that a caller can hand
// the event loop back between pieces: read the pages for jobs and count the matches (a page a
// step), apply the jobs to the document's bytes (a job a step), check each changed page
// against the old one (a page a step). Nothing of the open document changes here: the run
// ends with the new pages that passed and why every other match was left; installing and
// reporting are the caller's. The engine is main-thread only, so is this. Dropping a run at
// any step leaves nothing behind.

#include "engine/PDFiumTextRewrite.h"
#include "tools/PageSwap.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace qmd {

class PdfDocument;

// Matches left where they were, by why. `other` is what no job reached (scanned or rotated
// pages, wrapped paragraphs); each of the others is the engine's refusal of their line, the
// damage check of their page, or the job cap.
struct LeftMatches {
    int other = 0;
    int notFitting = 0;       // the line's spacing can't take the new words
    int drawnOver = 0;        // the new words would be drawn over other words or content
    int fontLacks = 0;        // the font lacks letters of the new words
    int notReadOrWritten = 0; // the line couldn't be read, or the page couldn't be written
    int damaging = 0;         // the page's other text would have been damaged
    int secondRun = 0;        // on pages after the job cap, left for another run

    // Every kind but `other`, those no job reached.
    int byJobs() const { return notFitting + drawnOver + fontLacks + notReadOrWritten + damaging; }
};

class ReplaceAllRun {
public:
    enum class Stage { reading, replacing, checking, done };

    // What the run found, once its stage is done.
    struct Outcome {
        int total = 0;             // matches of the document's own text search
        bool noJobs = false;       // no line of text that can be replaced holds a match
        bool noneApplied = false;  // every job was refused
        bool unreadable = false;   // the rewritten bytes don't open as a document
        std::vector<PendingPage> passing; // rewritten pages that passed the check, by index
        int replaced = 0;          // matches on those pages
        LeftMatches left;
    };

    // Nothing when the document's bytes can't be had or don't open in the engine.
    static std::unique_ptr<ReplaceAllRun> open(std::shared_ptr<PdfDocument> document, const QString &find,
                                               const QString &replacement, Qt::CaseSensitivity sensitivity);
    ~ReplaceAllRun();
    ReplaceAllRun(const ReplaceAllRun &) = delete;
    ReplaceAllRun &operator=(const ReplaceAllRun &) = delete;

    // Does the next piece of work; false once the run is done.
    bool step();

    Stage stage() const;
    // Pieces of the current stage done and in all: pages read, jobs applied, pages checked.
    int doneInStage() const;
    int totalInStage() const;

    // Meaningful once the stage is done.
    const Outcome &outcome() const;

private:
    struct Data;
    explicit ReplaceAllRun(std::unique_ptr<Data> data);
    std::unique_ptr<Data> d_;
};

} // namespace qmd
