#pragma once
// The exporter's network worker: one thread, one non-blocking UDP endpoint for every probe
// and the discovery, and the trap port when there is one (the poll engine's model: no thread
// or socket per probe, timers in one heap, datagrams moved in batches).
//
// Other threads hand it probes (Probe, from the HTTP threads) and take nothing back but the
// callback, which runs on the worker when the probe ends and must be short (the HTTP server
// only resumes the waiting request). Two scrapes of the same target and module at the same
// time share one probe, when the running one ends in time for the second. Discovery rounds
// run at start and every interval; the host table file is read again when it changed.

#include "exporter/device_registry.h"
#include "exporter/exporter_metrics.h"
#include "exporter/probe_scheduler.h"
#include "exporter/trap_tally.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

class TUdpSocket;

struct TProbeEngineSettings {
    quint16 AgentPort = 161;
    QByteArray Community = "public";
    int WaitMs = 1000;                       // per request
    std::vector<quint32> DiscoveryAddresses; // every address of the --target ranges
    int DiscoveryIntervalMs = 300000;
    QString HostsFile; // empty: none
};

using TProbeDone = std::function<void(const TProbeOutcome& outcome)>;

class TProbeEngine {
public:
    // `trapSocket`: the bound trap port, or null. Throws EError when the probe endpoint
    // cannot be opened.
    TProbeEngine(TProbeEngineSettings settings, TDeviceRegistry& registry,
                 TExporterMetrics& metrics, TTrapTally* traps,
                 std::unique_ptr<TUdpSocket> trapSocket);
    ~TProbeEngine();
    TProbeEngine(const TProbeEngine&) = delete;
    TProbeEngine& operator=(const TProbeEngine&) = delete;

    // Any thread. `budgetMs` from now; `done` runs on the worker thread exactly once (also
    // when the engine stops first: a failed probe then).
    void Probe(quint32 address, quint16 port, const TProbeModule& module, int budgetMs,
               TProbeDone done);
    // Any thread: read the host table file again now (SIGHUP).
    void ReloadHosts();
    // Ends every probe (their callbacks run, as failed) and the thread.
    void Stop();

    const TProbeEngineSettings& Settings() const { return m_settings; }

private:
    class TWorker;
    TProbeEngineSettings m_settings;
    std::unique_ptr<TWorker> m_worker;
};
