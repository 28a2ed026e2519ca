#pragma once
// Modal alerts: a message, an explanatory text, buttons and optional fields below the
// text. The first button is the default (Return); Escape picks a button titled
// "Cancel" and does nothing when there is none.

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QWidget;

namespace qmd {

enum class AlertStyle { warning, informational, critical };

// One item below the informative text.
struct AlertAccessory {
    enum class Kind { textField, secureTextField, checkBox, heading, popUpButton };

    Kind kind = Kind::textField;
    QString text;        // field contents, check box title or heading
    QString placeholder; // text fields only
    bool checked = false;
    bool enabled = true;
    int width = 0; // fields and pop-up buttons only; 0 takes the alert's width
    QStringList items; // pop-up buttons only: the choices, in order
    int selectedItem = 0; // pop-up buttons only: index into items

    static AlertAccessory textField(const QString &text, const QString &placeholder = {}, int width = 0)
    {
        return {Kind::textField, text, placeholder, false, true, width, {}, 0};
    }
    static AlertAccessory secureTextField(const QString &placeholder = {}, int width = 0)
    {
        return {Kind::secureTextField, {}, placeholder, false, true, width, {}, 0};
    }
    static AlertAccessory checkBox(const QString &title, bool checked, bool enabled = true)
    {
        return {Kind::checkBox, title, {}, checked, enabled, 0, {}, 0};
    }
    static AlertAccessory heading(const QString &text) { return {Kind::heading, text, {}, false, true, 0, {}, 0}; }
    static AlertAccessory popUpButton(const QStringList &items, int selectedItem = 0, int width = 0)
    {
        return {Kind::popUpButton, {}, {}, false, true, width, items, selectedItem};
    }
};

struct AlertRequest {
    QString messageText;
    QString informativeText;
    AlertStyle style = AlertStyle::warning;
    QStringList buttons; // none gives a single "OK"
    std::vector<AlertAccessory> accessories;
};

struct AlertResponse {
    int button = 0; // index into the request's buttons
    // The accessories as the user left them, one per requested accessory.
    std::vector<AlertAccessory> accessories;

    QString text(size_t index) const { return index < accessories.size() ? accessories[index].text : QString(); }
    bool checked(size_t index) const { return index < accessories.size() && accessories[index].checked; }
};

class Alert {
public:
    // Shows the alert application-modal and returns when a button is chosen. The first
    // enabled text field has the keyboard focus.
    static AlertResponse run(const AlertRequest &request, QWidget *parent = nullptr);

    // A one-button alert: the title, the text and "OK".
    static void showMessage(const QString &title, const QString &text, AlertStyle style = AlertStyle::warning,
                            QWidget *parent = nullptr);

    // When set, receives every alert and answers it instead of a person; nothing is
    // shown. Accessories it leaves out keep their requested values. Pass {} to clear.
    using Responder = std::function<AlertResponse(const AlertRequest &)>;
    static void setResponderForTesting(Responder responder);
};

} // namespace qmd
