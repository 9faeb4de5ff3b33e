/*
 * Runs a fleet rollout on a std::thread and hands its progress to the object's own thread. The
 * rollout's callbacks and the worker's end store device changes, status and result under a mutex,
 * then post at most one queued HandOver. HandOver swaps these out, updates the model and emits the
 * signals. On a result it also joins the thread and clears m_running. Start refuses while a
 * rollout runs, and the destructor cancels before joining.
 */
#include "core/firmware/background_rollout.h"

TBackgroundRollout::TBackgroundRollout(const std::vector<TRolloutTarget>& targets,
                                       const TRolloutSettings& settings, QObject* parent)
    : QObject(parent), m_rollout(targets, settings) {
    m_model.SetDevices(m_rollout.Devices());
    m_rollout.OnDeviceChanged = [this](int index, const TRolloutDevice& device) {
        std::lock_guard lock(m_mutex);
        // Changes are keyed by index, so several changes to one device between hand-overs leave
        // only the newest.
        m_changed[index] = device;
        Post();
    };
    m_rollout.OnStatus = [this](const TRolloutStatus& status) {
        std::lock_guard lock(m_mutex);
        m_newStatus = status;
        Post();
    };
}

TBackgroundRollout::~TBackgroundRollout() {
    m_rollout.Cancel();
    Join();
}

void TBackgroundRollout::Join() {
    if (m_thread.joinable())
        m_thread.join();
}

void TBackgroundRollout::Post() {
    // Every caller reads and sets m_posted under m_mutex, so only one HandOver is queued however
    // many updates arrive.
    if (m_posted)
        return;
    m_posted = true;
    QMetaObject::invokeMethod(
        this, [this] { HandOver(); }, Qt::QueuedConnection);
}

bool TBackgroundRollout::Start(const QByteArray& image, const QString& fileName,
                               const QString& reportPath) {
    if (m_running)
        return false;
    Join(); // the thread of the last rollout has ended: its result was handed over
    m_running = true;
    m_result.reset();
    m_thread = std::thread([this, image, fileName, reportPath] {
        TRolloutResult result = m_rollout.Run(image, fileName, reportPath);
        std::lock_guard lock(m_mutex);
        m_newResult = std::move(result);
        Post();
    });
    return true;
}

int TBackgroundRollout::RetryFailed() {
    if (m_running)
        return 0;
    return m_rollout.RetryFailed(); // its changes come through OnDeviceChanged
}

void TBackgroundRollout::HandOver() {
    std::map<int, TRolloutDevice> changed;
    std::optional<TRolloutStatus> status;
    std::optional<TRolloutResult> result;
    {
        std::lock_guard lock(m_mutex);
        changed.swap(m_changed);
        status.swap(m_newStatus);
        result.swap(m_newResult);
        m_posted = false;
    }
    if (!changed.empty())
        m_model.Apply(changed);
    if (status) {
        m_status = *status;
        emit StatusChanged();
    }
    if (result) {
        m_result = std::move(result);
        // Every row as the rollout left it (one dataChanged: the view keeps its place).
        std::map<int, TRolloutDevice> all;
        for (size_t i = 0; i < m_result->Devices.size(); ++i)
            all[static_cast<int>(i)] = m_result->Devices[i];
        m_model.Apply(all);
        // The worker stored its result as its last step, so this join does not wait on the rollout
        // itself.
        Join();
        m_running = false;
        emit Finished();
    }
}
