/*
 * Shows an application-modal alert and reports which button closed it and what the accessory
 * fields then held. A call goes either to the stored responder, whose answer is padded or cut to
 * the request's accessories, or to a dialog built on the stack. The dialog keeps its own copy of
 * the request and a widget list in the same order, so values are read back by index. A button's
 * index doubles as the dialog's result code.
 */
#include "platform/ui/Alert.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace qmd {

namespace {

Alert::Responder &responder()
{
    static Alert::Responder instance;
    return instance;
}

class AlertDialog : public QDialog {
public:
    AlertDialog(const AlertRequest &request, QWidget *parent) : QDialog(parent), request_(request)
    {
        // Changes the dialog's copy alone; the caller's request keeps its empty list, and index 0
        // then means this "OK".
        if (request_.buttons.isEmpty())
            request_.buttons << QStringLiteral("OK");
        setModal(true);
        setWindowModality(Qt::ApplicationModal);

        auto *outer = new QHBoxLayout(this);
        auto *icon = new QLabel;
        icon->setPixmap(style()->standardIcon(iconFor(request_.style)).pixmap(48, 48));
        icon->setAlignment(Qt::AlignTop);
        outer->addWidget(icon);

        auto *column = new QVBoxLayout;
        outer->addLayout(column);
        auto *message = new QLabel(request_.messageText);
        QFont bold = message->font();
        bold.setBold(true);
        message->setFont(bold);
        message->setWordWrap(true);
        column->addWidget(message);
        if (!request_.informativeText.isEmpty()) {
            auto *informative = new QLabel(request_.informativeText);
            informative->setWordWrap(true);
            column->addWidget(informative);
        }

        QWidget *focus = nullptr;
        for (const AlertAccessory &accessory : request_.accessories) {
            QWidget *widget = makeAccessory(accessory);
            widget->setEnabled(accessory.enabled);
            if (accessory.width > 0)
                widget->setFixedWidth(accessory.width);
            column->addWidget(widget, 0, Qt::AlignLeft);
            // A disabled line edit is passed over, since it cannot take the keyboard focus.
            if (!focus && accessory.enabled && qobject_cast<QLineEdit *>(widget))
                focus = widget;
            // Needs one widget per accessory, in request order, because response() pairs the two
            // by index.
            widgets_.push_back(widget);
        }

        // The first button sits rightmost and answers Return.
        auto *buttons = new QHBoxLayout;
        buttons->addStretch();
        column->addLayout(buttons);
        // Counting down puts index 0 at the right: {"Save", "Cancel"} is laid out as Cancel, Save,
        // yet Save still reports 0.
        for (int i = request_.buttons.size() - 1; i >= 0; --i) {
            auto *button = new QPushButton(request_.buttons[i]);
            // Push buttons in a dialog are auto-default otherwise, and whichever had the focus
            // would take Return from button 0.
            button->setAutoDefault(false);
            button->setDefault(i == 0);
            connect(button, &QPushButton::clicked, this, [this, i] { done(i); });
            buttons->addWidget(button);
        }
        // An exact, case-sensitive match; -1 when no button has this title.
        cancelButton_ = request_.buttons.indexOf(QStringLiteral("Cancel"));
        if (focus)
            focus->setFocus();
        // A short message makes a narrow window, whose title the window manager cuts short
        // between the title bar's icon and buttons: the alert is at least as wide as that needs.
        QFont titleFont = font();
        titleFont.setBold(true);
        // A title 200 pixels wide gives a minimum of 200 + 160 = 360.
        setMinimumWidth(QFontMetrics(titleFont).horizontalAdvance(shownTitle()) + kTitleBarRoom);
    }

    // The title the window manager shows: the program's name, as no alert sets its own.
    QString shownTitle() const
    {
        return windowTitle().isEmpty() ? QGuiApplication::applicationDisplayName() : windowTitle();
    }

    // Escape and closing the window both arrive here. The base version would end with code 0,
    // which run() would report as the first button; without a "Cancel" the dialog simply stays
    // open.
    void reject() override
    {
        if (cancelButton_ >= 0)
            done(cancelButton_);
    }

    // Starts from the requested accessories and overwrites just the value a widget lets the user
    // change. Headings match no cast and come back as requested.
    AlertResponse response(int button) const
    {
        AlertResponse result{button, request_.accessories};
        for (size_t i = 0; i < widgets_.size(); ++i) {
            if (auto *field = qobject_cast<QLineEdit *>(widgets_[i]))
                result.accessories[i].text = field->text();
            else if (auto *box = qobject_cast<QCheckBox *>(widgets_[i]))
                result.accessories[i].checked = box->isChecked();
            else if (auto *popUp = qobject_cast<QComboBox *>(widgets_[i]))
                result.accessories[i].selectedItem = popUp->currentIndex();
        }
        return result;
    }

private:
    // The title bar's icon and buttons, and the margins around the title.
    static constexpr int kTitleBarRoom = 160;

    static QStyle::StandardPixmap iconFor(AlertStyle style)
    {
        switch (style) {
        case AlertStyle::informational: return QStyle::SP_MessageBoxInformation;
        case AlertStyle::critical: return QStyle::SP_MessageBoxCritical;
        case AlertStyle::warning: break;
        }
        return QStyle::SP_MessageBoxWarning;
    }

    static QWidget *makeAccessory(const AlertAccessory &accessory)
    {
        switch (accessory.kind) {
        case AlertAccessory::Kind::textField:
        case AlertAccessory::Kind::secureTextField: {
            auto *field = new QLineEdit(accessory.text);
            field->setPlaceholderText(accessory.placeholder);
            if (accessory.kind == AlertAccessory::Kind::secureTextField)
                field->setEchoMode(QLineEdit::Password);
            // The constructor fixes positive widths after this returns; without one, the field
            // gets a usable minimum.
            if (accessory.width <= 0)
                field->setMinimumWidth(260);
            return field;
        }
        case AlertAccessory::Kind::checkBox: {
            auto *box = new QCheckBox(accessory.text);
            box->setChecked(accessory.checked);
            return box;
        }
        case AlertAccessory::Kind::popUpButton: {
            auto *popUp = new QComboBox;
            popUp->addItems(accessory.items);
            // Has to follow addItems(): an empty combo box has no index to select.
            popUp->setCurrentIndex(accessory.selectedItem);
            return popUp;
        }
        case AlertAccessory::Kind::heading: break;
        }
        auto *heading = new QLabel(accessory.text);
        QFont font = heading->font();
        font.setWeight(QFont::DemiBold);
        // A 10-point font becomes 8.5 points.
        font.setPointSizeF(font.pointSizeF() * 0.85);
        heading->setFont(font);
        heading->setForegroundRole(QPalette::PlaceholderText);
        return heading;
    }

    AlertRequest request_;
    std::vector<QWidget *> widgets_;
    int cancelButton_ = -1;
};

} // namespace

AlertResponse Alert::run(const AlertRequest &request, QWidget *parent)
{
    if (responder()) {
        AlertResponse answer = responder()(request);
        // Accessories the responder did not mention keep their requested values.
        for (size_t i = answer.accessories.size(); i < request.accessories.size(); ++i)
            answer.accessories.push_back(request.accessories[i]);
        // Drops surplus entries. With three accessories requested, an answer holding one is filled
        // up to three above, and an answer holding five is cut to three here.
        answer.accessories.resize(request.accessories.size());
        return answer;
    }
    AlertDialog dialog(request, parent ? parent : QApplication::activeWindow());
    const int button = dialog.exec();
    // The dialog is hidden by now, but its widgets live until this function returns, so their
    // values can still be read.
    return dialog.response(button);
}

void Alert::showMessage(const QString &title, const QString &text, AlertStyle style, QWidget *parent)
{
    run({title, text, style, {QStringLiteral("OK")}, {}}, parent);
}

void Alert::setResponderForTesting(Responder r)
{
    // An empty function tests false in run(), which brings the dialog back.
    responder() = std::move(r);
}

} // namespace qmd
