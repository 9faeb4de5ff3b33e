#pragma once
// The Preferences page "Alerts": per event kind a severity and whether it notifies; the
// thresholds and hold times; N for offline; storm control; the links watched in the
// background. Number fields read as the other Preferences fields do (trimmed whole number,
// clamped to the range, the default when not a number).

#include "core/events/event_rules.h"

#include <QWidget>
#include <array>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QTableWidget;

class TPrefAlertsPage : public QWidget {
    Q_OBJECT
public:
    explicit TPrefAlertsPage(const TEventRules& rules, QWidget* parent = nullptr);

    // The rules as the page shows them (call Check first).
    TEventRules Rules() const;
    // Empty when the page can be taken; else what is wrong (an address that is not one).
    QString Check() const;

    QLineEdit* medtOfflinePolls;
    QLineEdit* medtLinkThreshold;
    QLineEdit* medtLinkHold;
    QLineEdit* medtWatchInterval;
    QLineEdit* medtCollapseWindow;
    QLineEdit* medtRateLimit;
    QLineEdit* medtMuteMinutes;
    QLineEdit* edtWatchHosts;
    QTableWidget* tblKinds;
    // Per kind, in AllEventKinds() order.
    std::array<QComboBox*, kEventKindCount> cbxSeverity{};
    std::array<QCheckBox*, kEventKindCount> chkNotify{};

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TField {
        QLineEdit* Edit;
        int TEventRules::*Value;
        int Lo;
        int Hi;
    };
    int FieldValue(const TField& field) const;

    TEventRules m_rules;
    QList<TField> m_fields;
};
