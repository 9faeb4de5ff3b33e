#pragma once
// The Preferences dialog: the three times in whole seconds and the network group.

#include "gui/app/main_settings.h"

#include <QDialog>
#include <functional>

class QLineEdit;
class QPushButton;
class QTabWidget;
class TDialogServices;

// Reads a field the way leaving it does: trimmed whole number clamped to lo..hi, the
// default when the text is not a number.
int ReadPreferenceField(const QString& text, int lo, int hi, int defaultValue);

class TFormPreferences : public QDialog {
    Q_OBJECT
public:
    TFormPreferences(const TMainSettings& settings, TDialogServices& services,
                     QWidget* parent = nullptr);

    // The values confirmed with OK (unchanged input before that).
    const TMainSettings& Settings() const { return m_settings; }

    // Another page beside the groups above (which become the page "General"). OK asks `check`
    // first: a text refuses OK with it ("Invalid Paramater") and shows the page.
    void AddPage(const QString& caption, QWidget* page, const std::function<QString()>& check = {});
    QTabWidget* Pages() const { return m_pages; }

    QLineEdit* medtTimeOut;
    QLineEdit* medtDiscoveryTimeout;
    QLineEdit* medtRefreshInterval;
    QLineEdit* edtReadCommunity;
    QLineEdit* edtWriteCommunity;
    QLineEdit* medtAgentPort;
    QLineEdit* medtTrapPort;
    QLineEdit* medtTftpPort;
    QLineEdit* edtDiscoveryTarget;
    QPushButton* bbtnOK;
    QPushButton* bbtnCancel;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TField {
        QLineEdit* Edit;
        int Lo;
        int Hi;
        int Default;
    };
    void NormalizeField(const TField& field);
    int FieldValue(const TField& field) const;
    void bbtnOKClick();

    TMainSettings m_settings;
    TDialogServices& m_services;
    QList<TField> m_fields;
    QTabWidget* m_pages = nullptr;
    QList<std::pair<QWidget*, std::function<QString()>>> m_checks;
};
