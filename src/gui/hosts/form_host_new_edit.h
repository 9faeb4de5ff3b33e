#pragma once
// "New/Edit Address": the small modal dialog in which the operator enters the address of a
// new host or changes the address of a row. It refuses 0.0.0.0 and an address another row
// already has; for an existing row it shows the row's MAC address and type, read only.

#include <QDialog>
#include <array>
#include <cstdint>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class TDialogServices;
class TphIPAddress;

class TFormHostNewEdit : public QDialog {
    Q_OBJECT
public:
    // `hostExists` tells whether the hosts view has a row with that address; the refusals
    // are shown through `services`.
    TFormHostNewEdit(TDialogServices& services, std::function<bool(const QString&)> hostExists,
                     QWidget* parent = nullptr);
    ~TFormHostNewEdit() override;

    // A dotted address (core/common/ipv4.h); any other text is kept as 0.0.0.0.
    void SetAddressText(const QString& text);
    QString GetAddressText() const;
    void SetMacText(const QString& text);
    QString MacText() const { return m_macText; }
    // The product type text shown; the caller writes it before showing the dialog.
    QString ProductText;

    // The address as the four fields of the entry control show it ("%d.%d.%d.%d").
    QString FieldsText() const;
    // Types an address into the entry control (as the operator would).
    void SetFieldsText(const QString& text);

    // The dialog that is open now, nullptr when none (at most one exists at a time).
    static TFormHostNewEdit* Current();

    TphIPAddress* edtIP;
    QLineEdit* medtMac;
    QLineEdit* edtType;
    QPushButton* bbtnOk;
    QPushButton* bbtnCancel;

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool CheckAddress();
    std::array<uint8_t, 4> Fields() const;
    void StoreFields();

    TDialogServices& m_services;
    std::function<bool(const QString&)> m_hostExists;
    std::array<uint8_t, 4> m_octets{};
    QString m_macText;
};
