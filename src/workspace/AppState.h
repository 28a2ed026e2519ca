#pragma once
// The observable state of one document window: its open document, the current tool and
// drawing settings, which panels, tabs and sheets are shown, busy and notice texts, the
// protection settings (kept in user defaults), the search state, a mirror of the canvas's
// selection for the inspector and a weak reference to the window's canvas.
//
// Every published property emits its own signal and `changed()` on every assignment, also
// when the value is unchanged; plain properties emit nothing. Main thread only; create it
// with `create`, which hands a teardown started elsewhere to the main thread.

#include "platform/dispatch/DispatchWorkItem.h"
#include "platform/geometry/Geometry.h"
#include "platform/pdf/PdfSelection.h"
#include "platform/pdf/PdfTypes.h"
#include "platform/pdf/PdfView.h"
#include "platform/pdf/PdfViewLayout.h"
#include "workspace/ActiveSheet.h"
#include "workspace/AnnotationTool.h"
#include "workspace/EditorLayoutMode.h"
#include "workspace/EditorObjectKind.h"
#include "workspace/FontFamilyList.h"
#include "workspace/ImageEdits.h"
#include "workspace/InspectorTab.h"
#include "workspace/NewPDFConfiguration.h"
#include "workspace/PDFTabDocument.h"
#include "workspace/PageShapeStyle.h"
#include "workspace/SafeWrite.h"

#include <QColor>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace qmd {

class AppState : public QObject {
    Q_OBJECT
public:
    // User-defaults keys of the protection settings.
    static inline const QString kProtectionScreenKey = QStringLiteral("quillmarkdesk.protection.screen.v2");
    static inline const QString kProtectionPrintsKey = QStringLiteral("quillmarkdesk.protection.prints.v2");
    static inline const QString kProtectionTextKey = QStringLiteral("quillmarkdesk.protection.text.v2");
    static inline const QString kDefaultProtectionText = QStringLiteral("CONFIDENTIAL");

    // A fresh state with no document; the protection settings are read from user defaults.
    static std::shared_ptr<AppState> create();
    ~AppState() override;

    // The document of openTabs whose id is activeTabID; null when there is none.
    std::shared_ptr<PDFTabDocument> activeTab() const;

    // Republishes every change of the document's history as a change of this state, on a
    // later turn of the main queue; replaces the previous subscription.
    void observeHistory(const PDFTabDocument &tab);

    // Undo and redo of the active document. The dirty flag is re-derived from the history's
    // counters even when there was nothing to undo or redo.
    void undo();
    void redo();

    // Page navigation, zoom and search state shared with the canvas (CanvasNavigation.cpp).
    // Goes to the page when the index is within the active document; page reports from the
    // canvas are held back for 0.7 seconds so they do not undo the jump.
    void goToPage(int index);
    // The same for a place on a page of the active document (a link's destination).
    void goToDestination(const PdfDestination &destination);
    // Stores the canvas's scale as the active document's zoom percentage; never zooms.
    void syncZoomPercent(double scale);
    // Cancels the pending delayed search, empties the search state and removes the canvas's
    // highlighted selections.
    void clearSearch();

    // Opening, creating and closing documents. A window holds one document: opening or
    // creating one replaces the whole list. Alerts and panels are modal and answered before
    // these return.

    // The recent documents of all windows: absolute paths, newest first.
    static inline const QString kRecentDocumentsKey = QStringLiteral("quillmarkdesk.recentDocuments");
    static constexpr int kRecentDocumentsLimit = 10;
    // Creating more pages than this asks first.
    static constexpr int kLargeNewDocumentPageCount = 100;

    // The Open panel for one PDF; the chosen file opens as openChosenFile opens it.
    void openDocumentPanel();
    // A file the user chose to open in this window (Open panel, recent documents, start
    // screen, a file handed to the application): when a window of this program already shows
    // it, that window comes to the front and nothing here changes; otherwise the save prompt,
    // then open.
    void openChosenFile(const QString &path);
    // Finds the window showing a file and brings it to the front; true when there was one.
    // Installed by the application's window registry; without it every file opens here.
    using WindowShowingFile = std::function<bool(const QString &path)>;
    static void setWindowShowingFile(WindowShowingFile finder);
    // Asks to save a changed active document before an action named by `reason` ("open a new
    // file", "create a new document", "close it", "quit"); true when the action may go on.
    // Edits still under way in the window are applied first (LiveEdits.h), so they count.
    bool confirmSaveChanges(const QString &reason);
    // Opens the file as the window's document; asks for its password when it has one. A file
    // that is not a readable PDF is refused with an alert and the window keeps its document.
    // Does not ask to save.
    void open(const QString &path);
    // Puts `path` first in the recent documents, shared by all windows.
    static void noteRecentDocument(const QString &path);
    // recentURLs becomes the recent documents whose files still exist, at most 10.
    void refreshRecents();
    // Asks to save, builds a blank document of `pageCount` pages with `makeDocument` (asking
    // first above 100 pages) and makes it the window's "Untitled.pdf".
    using DocumentBuilder = std::function<std::shared_ptr<PdfDocument>()>;
    void createNewDocument(int pageCount, const DocumentBuilder &makeDocument);
    // Removes the document from the window without asking.
    void closeTab(const PDFTabDocument &document);

    // Layout mode and panel visibility, from the width the window content reports.
    enum class Panel { thumbnails, inspector };
    static EditorLayoutMode layoutModeForWidth(double width);
    // Stores the width; the mode change or the width rules follow on a later main-queue turn.
    void updateAvailableWidth(double width);
    void toggleThumbnailsPanel();
    void toggleInspectorPanel();
    // Width the window content needs in the current mode with the given panels shown.
    double requiredWidth(bool thumbnailsShown, bool inspectorShown) const;
    // True before the first width report, without a document, or when the panels fit.
    bool panelsFit() const;
    // Hides the pages panel, then the inspector, while they do not fit.
    void enforcePanelWidthRules();
    // Switches to `mode` with its default panels; nothing when it is the current mode.
    void applyLayoutMode(EditorLayoutMode mode);
    // Flips `panel`; when it is now shown and the panels do not fit, hides `other`.
    void togglePanel(Panel panel, Panel other);

    // Saving. Every file the workspace writes goes through writeSafely (see SafeWrite.h); it
    // touches no workspace state. Nothing when the write succeeded, else the error.
    static std::optional<SaveError> writeSafely(const PdfDocument &document, const QString &destination,
                                                int expectedPageCount, const PdfWriteOptions &options = {});
    // Saves the active document where it is, or through saveAs when it has no file yet. A
    // document opened with a password is written with the protection it had, one whose file a
    // protected copy replaced with that copy's passwords.
    void save();
    // Asks for a new location, saves there and makes it the document's file.
    void saveAs();
    // A file holding the active document's current state, for sharing: its own file saved in
    // place, or for a never-saved document a copy in the temporary folder. Nothing (after an
    // alert) when none could be written.
    std::optional<QString> shareableFileURL();

    // Writes an AES-256 protected copy of the active document to a location the user chooses;
    // an empty owner password means the user password. The open document's pages and state
    // are not changed; a copy saved over its own file makes later saves keep that protection.
    void saveWithPassword(const QString &userPassword, const QString &ownerPassword);

    // Pages and new files. The page operations act on the active document's current page
    // (reorderPage on explicit indices) and record each change as one named undo step;
    // extracting, merging and splitting write new files through writeSafely and leave the
    // open document, its dirty flag and its history alone. Panels and alerts are modal.
    void rotateCurrentPage();
    // Asks first.
    void deleteCurrentPage();
    void duplicateCurrentPage();
    // Asks for a PDF file and inserts its pages after the current page.
    void insertPagesFromFile();
    // Moves the page at `source` so that it ends up at `destination` (counted after removal).
    void reorderPage(int source, int destination);
    // Writes a copy of the current page to a one-page file the user names.
    void extractCurrentPage();
    // A modal summary of the active document: pages, file size, saved state, location.
    void showDocumentInfo();
    // Marks the canvas's text selection with one annotation per line, as one undo step, for
    // the highlight, underline, strike and squiggly tools; any other tool does nothing.
    void markupSelection(AnnotationTool tool);
    // Merges PDF files the user picks, in the picked order, into a new file; works without
    // an open document.
    void mergePDFs();
    // Writes each page of the active document to "Page N.pdf" in a folder the user picks; a
    // name already taken there gets the first free "Page N (k).pdf" instead.
    void splitIntoPages();
    // createNewDocument with the configuration's page count and its makeDocument.
    void createNewDocument(const NewPDFConfiguration &configuration);

    // Published properties.
    const std::vector<std::shared_ptr<PDFTabDocument>> &openTabs() const { return openTabs_; }
    void setOpenTabs(std::vector<std::shared_ptr<PDFTabDocument>> value)
    {
        publish(openTabs_, std::move(value), &AppState::openTabsChanged);
    }
    const std::optional<QUuid> &activeTabID() const { return activeTabID_; }
    void setActiveTabID(std::optional<QUuid> value)
    {
        publish(activeTabID_, std::move(value), &AppState::activeTabIDChanged);
    }
    AnnotationTool selectedTool() const { return selectedTool_; }
    void setSelectedTool(AnnotationTool value) { publish(selectedTool_, value, &AppState::selectedToolChanged); }
    const QColor &highlightColor() const { return highlightColor_; }
    void setHighlightColor(QColor value)
    {
        publish(highlightColor_, std::move(value), &AppState::highlightColorChanged);
    }
    const QColor &underlineStrikeColor() const { return underlineStrikeColor_; }
    void setUnderlineStrikeColor(QColor value)
    {
        publish(underlineStrikeColor_, std::move(value), &AppState::underlineStrikeColorChanged);
    }
    const QColor &drawColor() const { return drawColor_; }
    void setDrawColor(QColor value) { publish(drawColor_, std::move(value), &AppState::drawColorChanged); }
    double drawLineWidth() const { return drawLineWidth_; }
    void setDrawLineWidth(double value) { publish(drawLineWidth_, value, &AppState::drawLineWidthChanged); }
    double drawOpacity() const { return drawOpacity_; }
    void setDrawOpacity(double value) { publish(drawOpacity_, value, &AppState::drawOpacityChanged); }
    double highlightOpacity() const { return highlightOpacity_; }
    void setHighlightOpacity(double value)
    {
        publish(highlightOpacity_, value, &AppState::highlightOpacityChanged);
    }
    const std::optional<ImageEdits> &selectedImageEdits() const { return selectedImageEdits_; }
    void setSelectedImageEdits(std::optional<ImageEdits> value)
    {
        publish(selectedImageEdits_, std::move(value), &AppState::selectedImageEditsChanged);
    }
    qint64 selectedImageBytes() const { return selectedImageBytes_; }
    void setSelectedImageBytes(qint64 value)
    {
        publish(selectedImageBytes_, value, &AppState::selectedImageBytesChanged);
    }
    bool isCroppingImage() const { return isCroppingImage_; }
    void setIsCroppingImage(bool value) { publish(isCroppingImage_, value, &AppState::isCroppingImageChanged); }
    bool showComponentOutlines() const { return showComponentOutlines_; }
    void setShowComponentOutlines(bool value)
    {
        publish(showComponentOutlines_, value, &AppState::showComponentOutlinesChanged);
    }
    const std::optional<ActiveSheet> &activeSheet() const { return activeSheet_; }
    void setActiveSheet(std::optional<ActiveSheet> value)
    {
        publish(activeSheet_, std::move(value), &AppState::activeSheetChanged);
    }
    const std::optional<QString> &busyMessage() const { return busyMessage_; }
    void setBusyMessage(std::optional<QString> value)
    {
        publish(busyMessage_, std::move(value), &AppState::busyMessageChanged);
    }
    bool protectionOverlay() const { return protectionOverlay_; }
    void setProtectionOverlay(bool value);
    bool protectPrints() const { return protectPrints_; }
    void setProtectPrints(bool value);
    const QString &protectionText() const { return protectionText_; }
    void setProtectionText(QString value);
    const std::optional<PageShapeStyle> &pageShape() const { return pageShape_; }
    void setPageShape(std::optional<PageShapeStyle> value)
    {
        publish(pageShape_, std::move(value), &AppState::pageShapeChanged);
    }
    InspectorTab inspectorTab() const { return inspectorTab_; }
    void setInspectorTab(InspectorTab value) { publish(inspectorTab_, value, &AppState::inspectorTabChanged); }
    const std::optional<Rect> &selectedBounds() const { return selectedBounds_; }
    void setSelectedBounds(std::optional<Rect> value)
    {
        publish(selectedBounds_, std::move(value), &AppState::selectedBoundsChanged);
    }
    const QString &selectedTextContent() const { return selectedTextContent_; }
    void setSelectedTextContent(QString value)
    {
        publish(selectedTextContent_, std::move(value), &AppState::selectedTextContentChanged);
    }
    const std::optional<QColor> &selectedTextFill() const { return selectedTextFill_; }
    void setSelectedTextFill(std::optional<QColor> value)
    {
        publish(selectedTextFill_, std::move(value), &AppState::selectedTextFillChanged);
    }
    const std::optional<QUuid> &selectedElementID() const { return selectedElementID_; }
    void setSelectedElementID(std::optional<QUuid> value)
    {
        publish(selectedElementID_, std::move(value), &AppState::selectedElementIDChanged);
    }
    bool coverModeNotice() const { return coverModeNotice_; }
    void setCoverModeNotice(bool value) { publish(coverModeNotice_, value, &AppState::coverModeNoticeChanged); }
    bool rewriteNotice() const { return rewriteNotice_; }
    void setRewriteNotice(bool value) { publish(rewriteNotice_, value, &AppState::rewriteNoticeChanged); }
    const QStringList &recentURLs() const { return recentURLs_; }
    void setRecentURLs(QStringList value) { publish(recentURLs_, std::move(value), &AppState::recentURLsChanged); }
    bool showSearchBar() const { return showSearchBar_; }
    void setShowSearchBar(bool value) { publish(showSearchBar_, value, &AppState::showSearchBarChanged); }
    const QString &searchText() const { return searchText_; }
    void setSearchText(QString value) { publish(searchText_, std::move(value), &AppState::searchTextChanged); }
    const std::vector<PdfSelection> &searchResults() const { return searchResults_; }
    void setSearchResults(std::vector<PdfSelection> value)
    {
        publish(searchResults_, std::move(value), &AppState::searchResultsChanged);
    }
    int searchIndex() const { return searchIndex_; }
    void setSearchIndex(int value) { publish(searchIndex_, value, &AppState::searchIndexChanged); }
    // A search is waiting for its delay or still reading pages: the results so far are not
    // the answer yet. Published only when it changes.
    bool isSearchPending() const { return searchPending_; }
    void setSearchPending(bool value)
    {
        if (value != searchPending_)
            publish(searchPending_, value, &AppState::searchPendingChanged);
    }
    EditorLayoutMode layoutMode() const { return layoutMode_; }
    void setLayoutMode(EditorLayoutMode value) { publish(layoutMode_, value, &AppState::layoutModeChanged); }
    bool showThumbnailsPanel() const { return showThumbnailsPanel_; }
    void setShowThumbnailsPanel(bool value)
    {
        publish(showThumbnailsPanel_, value, &AppState::showThumbnailsPanelChanged);
    }
    bool showInspectorPanel() const { return showInspectorPanel_; }
    void setShowInspectorPanel(bool value)
    {
        publish(showInspectorPanel_, value, &AppState::showInspectorPanelChanged);
    }
    bool hasSelectedAnnotation() const { return hasSelectedAnnotation_; }
    void setHasSelectedAnnotation(bool value)
    {
        publish(hasSelectedAnnotation_, value, &AppState::hasSelectedAnnotationChanged);
    }
    const std::optional<EditorObjectKind> &selectedObjectKind() const { return selectedObjectKind_; }
    void setSelectedObjectKind(std::optional<EditorObjectKind> value)
    {
        publish(selectedObjectKind_, std::move(value), &AppState::selectedObjectKindChanged);
    }
    StandardFontFamily selectedTextFamily() const { return selectedTextFamily_; }
    void setSelectedTextFamily(StandardFontFamily value)
    {
        publish(selectedTextFamily_, value, &AppState::selectedTextFamilyChanged);
    }
    double selectedTextFontSize() const { return selectedTextFontSize_; }
    void setSelectedTextFontSize(double value)
    {
        publish(selectedTextFontSize_, value, &AppState::selectedTextFontSizeChanged);
    }
    bool selectedTextBold() const { return selectedTextBold_; }
    void setSelectedTextBold(bool value) { publish(selectedTextBold_, value, &AppState::selectedTextBoldChanged); }
    bool selectedTextItalic() const { return selectedTextItalic_; }
    void setSelectedTextItalic(bool value)
    {
        publish(selectedTextItalic_, value, &AppState::selectedTextItalicChanged);
    }
    const QColor &selectedTextColor() const { return selectedTextColor_; }
    void setSelectedTextColor(QColor value)
    {
        publish(selectedTextColor_, std::move(value), &AppState::selectedTextColorChanged);
    }
    Qt::Alignment selectedTextAlignment() const { return selectedTextAlignment_; }
    void setSelectedTextAlignment(Qt::Alignment value)
    {
        publish(selectedTextAlignment_, value, &AppState::selectedTextAlignmentChanged);
    }
    bool isEditTextPopoverOpen() const { return isEditTextPopoverOpen_; }
    void setIsEditTextPopoverOpen(bool value)
    {
        publish(isEditTextPopoverOpen_, value, &AppState::isEditTextPopoverOpenChanged);
    }
    bool isShowingNewPDFSheet() const { return isShowingNewPDFSheet_; }
    void setIsShowingNewPDFSheet(bool value)
    {
        publish(isShowingNewPDFSheet_, value, &AppState::isShowingNewPDFSheetChanged);
    }
    bool showPasswordSheet() const { return showPasswordSheet_; }
    void setShowPasswordSheet(bool value)
    {
        publish(showPasswordSheet_, value, &AppState::showPasswordSheetChanged);
    }
    int multiSelectionCount() const { return multiSelectionCount_; }
    void setMultiSelectionCount(int value)
    {
        publish(multiSelectionCount_, value, &AppState::multiSelectionCountChanged);
    }
    const std::optional<QString> &placementHint() const { return placementHint_; }
    void setPlacementHint(std::optional<QString> value)
    {
        publish(placementHint_, std::move(value), &AppState::placementHintChanged);
    }
    int commentsVersion() const { return commentsVersion_; }
    void setCommentsVersion(int value) { publish(commentsVersion_, value, &AppState::commentsVersionChanged); }
    bool isReadingAloud() const { return isReadingAloud_; }
    void setIsReadingAloud(bool value) { publish(isReadingAloud_, value, &AppState::isReadingAloudChanged); }
    PdfDisplayMode displayMode() const { return displayMode_; }
    void setDisplayMode(PdfDisplayMode value) { publish(displayMode_, value, &AppState::displayModeChanged); }

    // Plain properties.
    // The pending delayed search.
    const std::optional<DispatchWorkItem> &searchDebounce() const { return searchDebounce_; }
    void setSearchDebounce(std::optional<DispatchWorkItem> value) { searchDebounce_ = std::move(value); }
    // Last window width reported to the layout rules.
    double availableWidth() const { return availableWidth_; }
    void setAvailableWidth(double value) { availableWidth_ = value; }
    // Installed by the canvas bridge; deletes the selected annotation. Empty: none.
    const std::function<void()> &deleteSelectedAnnotationAction() const { return deleteSelectedAnnotationAction_; }
    void setDeleteSelectedAnnotationAction(std::function<void()> value)
    {
        deleteSelectedAnnotationAction_ = std::move(value);
    }
    // The window's page canvas while it exists.
    PdfView *activePDFView() const { return activePDFView_; }
    void setActivePDFView(PdfView *value) { activePDFView_ = value; }

signals:
    void changed();
    void openTabsChanged();
    void activeTabIDChanged();
    void selectedToolChanged();
    void highlightColorChanged();
    void underlineStrikeColorChanged();
    void drawColorChanged();
    void drawLineWidthChanged();
    void drawOpacityChanged();
    void highlightOpacityChanged();
    void selectedImageEditsChanged();
    void selectedImageBytesChanged();
    void isCroppingImageChanged();
    void showComponentOutlinesChanged();
    void activeSheetChanged();
    void busyMessageChanged();
    void protectionOverlayChanged();
    void protectPrintsChanged();
    void protectionTextChanged();
    void pageShapeChanged();
    void inspectorTabChanged();
    void selectedBoundsChanged();
    void selectedTextContentChanged();
    void selectedTextFillChanged();
    void selectedElementIDChanged();
    void coverModeNoticeChanged();
    void rewriteNoticeChanged();
    void recentURLsChanged();
    void showSearchBarChanged();
    void searchTextChanged();
    void searchResultsChanged();
    void searchIndexChanged();
    void searchPendingChanged();
    void layoutModeChanged();
    void showThumbnailsPanelChanged();
    void showInspectorPanelChanged();
    void hasSelectedAnnotationChanged();
    void selectedObjectKindChanged();
    void selectedTextFamilyChanged();
    void selectedTextFontSizeChanged();
    void selectedTextBoldChanged();
    void selectedTextItalicChanged();
    void selectedTextColorChanged();
    void selectedTextAlignmentChanged();
    void isEditTextPopoverOpenChanged();
    void isShowingNewPDFSheetChanged();
    void showPasswordSheetChanged();
    void multiSelectionCountChanged();
    void placementHintChanged();
    void commentsVersionChanged();
    void isReadingAloudChanged();
    void displayModeChanged();

private:
    AppState();

    // Makes `tab` the window's only document and follows its history.
    void installDocument(const std::shared_ptr<PDFTabDocument> &tab);
    bool isPanelShown(Panel panel) const;
    void setPanelShown(Panel panel, bool shown);

    template <typename T, typename V>
    void publish(T &field, V &&value, void (AppState::*signal)())
    {
        field = std::forward<V>(value);
        emit(this->*signal)();
        emit changed();
    }

    std::vector<std::shared_ptr<PDFTabDocument>> openTabs_;
    std::optional<QUuid> activeTabID_;
    AnnotationTool selectedTool_ = AnnotationTool::select;
    QColor highlightColor_ = QColor(Qt::yellow);
    QColor underlineStrikeColor_ = QColor(Qt::red);
    QColor drawColor_ = QColor(Qt::black);
    double drawLineWidth_ = 3;
    double drawOpacity_ = 1.0;
    double highlightOpacity_ = 0.4;
    std::optional<ImageEdits> selectedImageEdits_;
    qint64 selectedImageBytes_ = 0;
    bool isCroppingImage_ = false;
    bool showComponentOutlines_ = true;
    std::optional<ActiveSheet> activeSheet_;
    std::optional<QString> busyMessage_;
    bool protectionOverlay_ = false;
    bool protectPrints_ = false;
    QString protectionText_ = kDefaultProtectionText;
    std::optional<PageShapeStyle> pageShape_;
    InspectorTab inspectorTab_ = InspectorTab::inspector;
    std::optional<Rect> selectedBounds_;
    QString selectedTextContent_;
    std::optional<QColor> selectedTextFill_;
    std::optional<QUuid> selectedElementID_;
    bool coverModeNotice_ = false;
    bool rewriteNotice_ = false;
    QStringList recentURLs_;
    bool showSearchBar_ = false;
    QString searchText_;
    std::vector<PdfSelection> searchResults_;
    int searchIndex_ = 0;
    bool searchPending_ = false;
    std::optional<DispatchWorkItem> searchDebounce_;
    EditorLayoutMode layoutMode_ = EditorLayoutMode::large;
    bool showThumbnailsPanel_ = true;
    bool showInspectorPanel_ = true;
    double availableWidth_ = 0;
    bool hasSelectedAnnotation_ = false;
    std::optional<EditorObjectKind> selectedObjectKind_;
    StandardFontFamily selectedTextFamily_ = StandardFontFamily::helvetica;
    double selectedTextFontSize_ = 14;
    bool selectedTextBold_ = false;
    bool selectedTextItalic_ = false;
    QColor selectedTextColor_ = QColor(Qt::black);
    Qt::Alignment selectedTextAlignment_ = Qt::AlignLeading;
    bool isEditTextPopoverOpen_ = false;
    std::function<void()> deleteSelectedAnnotationAction_;
    QPointer<PdfView> activePDFView_;
    bool isShowingNewPDFSheet_ = false;
    bool showPasswordSheet_ = false;
    int multiSelectionCount_ = 0;
    std::optional<QString> placementHint_;
    int commentsVersion_ = 0;
    bool isReadingAloud_ = false;
    PdfDisplayMode displayMode_ = PdfDisplayMode::SinglePageContinuous;
    QMetaObject::Connection historyCancellable_;
};

} // namespace qmd
