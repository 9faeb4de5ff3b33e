#pragma once
// The hosts view's writes to a device: "AP Reset" = 1 (restart) and "Load Default" = 1
// (factory defaults), each one SetRequest through the view's own request manager (time-out
// 1000 ms). The request runs on a worker thread, so the window thread never waits on a
// device; its outcome comes back on the owner's thread, from its event loop. One write at a
// time: the owner starts the next one when it has dealt with the last (shown its box).

#include "core/snmp/mib.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class TOidManager;

enum class THostWriteKind { Reset, LoadDefault };

class THostWrites : public QObject {
    Q_OBJECT
public:
    // Empty: written; else the operator's message (texts of the request manager).
    using TDone = std::function<void(const std::optional<QString>& error)>;

    explicit THostWrites(QObject* parent = nullptr);
    // Waits for a write under way (at most its time-out); its outcome is dropped.
    ~THostWrites() override;

    // From Write until its `done` has been called.
    bool Busy() const { return m_busy; }

    // The variable of `kind` resolved for `productType` with the value 1: the list one
    // SetRequest carries.
    static TMibArray WriteList(THostWriteKind kind, uint8_t productType);

    // Writes the variable of `kind` to `host`; `done` follows on this object's thread. False,
    // and nothing sent, while Busy or for a product type the commands do not serve (only
    // 1, 3, 5 and 6 are).
    bool Write(const QString& host, uint8_t productType, THostWriteKind kind, TDone done);

private:
    void Delivered();

    std::unique_ptr<TOidManager> m_manager; // opened on first use, used by the worker only
    std::thread m_worker;
    bool m_busy = false;
    TDone m_done;
    std::mutex m_mutex; // guards m_error
    std::optional<QString> m_error;
};
