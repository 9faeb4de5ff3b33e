/*
 * Runs the control channel. ReadControl gathers standard input into complete lines, and Execute
 * turns each line into one reply line on standard output. Run calls ReadControl whenever the input
 * is readable. Execute splits a line on whitespace and resolves its second word through Targets
 * into device indexes: one address, or every device for commands that allow "all". It then changes
 * those devices directly or hands the words to a command-specific parser. Bad arguments are
 * refused before any device changes, but a failure reported by a device stops the loop and leaves
 * the devices before it changed.
 */
#include "devsim/fleet.h"

#include "core/common/ipv4.h"
#include "devsim/sim_tftp.h"

#include <QCryptographicHash>
#include <QRegularExpression>

#include <cerrno>
#include <cstdio>
#include <sys/epoll.h>
#include <unistd.h>

// The control channel: one command per line on standard input, one answer line each.

std::vector<int> TFleet::Targets(const QString& address, bool allowAll) const {
    // "all" is accepted only when allowAll is set. An address that does not parse, or that no
    // device owns, yields an empty list, which Execute reports.
    std::vector<int> targets;
    if (allowAll && address == QLatin1String("all")) {
        for (size_t i = 0; i < m_devices.size(); ++i)
            targets.push_back(static_cast<int>(i));
        return targets;
    }
    if (const std::optional<uint32_t> a = ParseIpv4(address))
        if (const auto it = m_byAddress.find(*a); it != m_byAddress.end())
            targets.push_back(it->second);
    return targets;
}

QString TFleet::Execute(const QString& line) {
    const QStringList words = line.simplified().split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty())
        return QStringLiteral("error empty command");
    const QString command = words[0];
    // quit needs no address; Run ends after this reply.
    if (command == QLatin1String("quit")) {
        m_quit = true;
        return QStringLiteral("ok");
    }
    if (words.size() < 2)
        return QStringLiteral("error unknown command or missing address: %1").arg(line.trimmed());
    const std::vector<int> targets =
        Targets(words[1], command != QLatin1String("get") && command != QLatin1String("firmware"));
    if (targets.empty())
        return QStringLiteral("error no device at %1").arg(words[1]);

    // A missing word, or one that does not parse, is refused; value means something only when this
    // returns true.
    auto number = [&](int position, int lo, int hi, int& value) {
        bool ok = false;
        value = position < words.size() ? words[position].toInt(&ok) : 0;
        return ok && value >= lo && value <= hi;
    };
    int value = 0;
    if (command == QLatin1String("silent") && words.size() == 2) {
        for (int t : targets)
            m_devices[static_cast<size_t>(t)]->SetSilent();
    } else if (command == QLatin1String("normal") && words.size() == 2) {
        for (int t : targets) {
            m_devices[static_cast<size_t>(t)]->SetNormal();
            // normal also lifts any refusals set by refuse.
            m_devices[static_cast<size_t>(t)]->ClearRefusals();
        }
    } else if (command == QLatin1String("slow") && words.size() == 3) {
        if (!number(2, 0, 600000, value))
            return QStringLiteral("error slow needs a delay in milliseconds (0..600000)");
        for (int t : targets)
            m_devices[static_cast<size_t>(t)]->SetSlow(value);
    } else if (command == QLatin1String("lossy") && words.size() == 3) {
        if (!number(2, 0, 100, value))
            return QStringLiteral("error lossy needs a percentage (0..100)");
        for (int t : targets)
            m_devices[static_cast<size_t>(t)]->SetLossy(value);
    } else if (command == QLatin1String("trap") && words.size() >= 3) {
        const QString kind = words[2].toLower();
        TSimTrapKind trap;
        // value stays 0 for cold and warm traps. linkdown and linkup take an interface 1..65535,
        // and specific takes a number 0..INT32_MAX.
        if (kind == QLatin1String("cold") && words.size() == 3)
            trap = TSimTrapKind::ColdStart;
        else if (kind == QLatin1String("warm") && words.size() == 3)
            trap = TSimTrapKind::WarmStart;
        else if (kind == QLatin1String("linkdown") && words.size() == 4 &&
                 number(3, 1, 65535, value))
            trap = TSimTrapKind::LinkDown;
        else if (kind == QLatin1String("linkup") && words.size() == 4 && number(3, 1, 65535, value))
            trap = TSimTrapKind::LinkUp;
        else if (kind == QLatin1String("specific") && words.size() == 4 &&
                 number(3, 0, INT32_MAX, value))
            trap = TSimTrapKind::Specific;
        else
            return QStringLiteral(
                "error trap needs cold, warm, linkdown IF, linkup IF or specific N");
        // Devices before a failing one have already sent their trap.
        for (int t : targets)
            if (QString error = SendTrap(t, trap, value); !error.isEmpty())
                return QStringLiteral("error ") + error;
    } else if (command == QLatin1String("set")) {
        // Gets the raw line, since the word split above would collapse spaces inside a string
        // value.
        return SetCommand(line, targets);
    } else if (command == QLatin1String("traffic")) {
        return TrafficCommand(words, targets);
    } else if (command == QLatin1String("drop")) {
        return Drop(targets, words);
    } else if (command == QLatin1String("refuse")) {
        return Refuse(targets, words);
    } else if (command == QLatin1String("quality")) {
        return QualityCommand(targets, words);
    } else if (command == QLatin1String("macs")) {
        return MacsCommand(targets, words);
    } else if (command == QLatin1String("get") && words.size() == 3) {
        const std::optional<QString> text =
            m_devices[static_cast<size_t>(targets.front())]->ValueText(words[2], MonotonicMs());
        if (!text)
            return QStringLiteral("error no variable %1 on %2").arg(words[2], words[1]);
        return QStringLiteral("ok ") + *text;
    } else if (command == QLatin1String("tftp") && words.size() >= 3) {
        return TftpCommand(words, targets);
    } else if (command == QLatin1String("firmware") && words.size() == 2) {
        return FirmwareCommand(targets);
    } else {
        return QStringLiteral("error unknown command or wrong arguments: %1").arg(line.trimmed());
    }
    return QStringLiteral("ok");
}

// set ADDR OID TYPE VALUE: VALUE is the rest of the line, spaces included (for strings).
QString TFleet::SetCommand(const QString& line, const std::vector<int>& targets) {
    QString rest = line.trimmed();
    QStringList words;
    while (words.size() < 4 && !rest.isEmpty()) {
        const qsizetype space = rest.indexOf(QRegularExpression(QStringLiteral("\\s")));
        words << (space < 0 ? rest : rest.left(space));
        rest = space < 0 ? QString() : rest.mid(space + 1).trimmed();
    }
    // Only the type word s may come without a value.
    if (words.size() < 4 || (rest.isEmpty() && words[3] != QLatin1String("s")))
        return QStringLiteral("error set needs ADDR OID TYPE VALUE");
    const int64_t now = MonotonicMs();
    for (int t : targets)
        if (const QString error =
                m_devices[static_cast<size_t>(t)]->SetVariable(words[2], words[3], rest, now);
            !error.isEmpty())
            return QStringLiteral("error ") + error;
    return QStringLiteral("ok");
}

// traffic ADDR BYTES_PER_S
QString TFleet::TrafficCommand(const QStringList& words, const std::vector<int>& targets) {
    bool ok = false;
    // Any word count other than three leaves ok false, so the command is refused.
    const qlonglong rate = words.size() == 3 ? words[2].toLongLong(&ok) : -1;
    if (!ok || rate < 0 || rate > 1000000000)
        return QStringLiteral("error traffic needs bytes per second (0..1000000000)");
    const int64_t now = MonotonicMs();
    for (int t : targets)
        m_devices[static_cast<size_t>(t)]->SetTraffic(static_cast<uint32_t>(rate), now);
    return QStringLiteral("ok");
}

QString TFleet::Drop(const std::vector<int>& targets, const QStringList& words) {
    // The OID's form is checked once here; each device then looks the OID up itself.
    if (words.size() != 3 || !ParseSimOid(words[2]))
        return QStringLiteral("error drop needs an address and an OID");
    int dropped = 0;
    for (int t : targets)
        dropped += m_devices[static_cast<size_t>(t)]->Drop(words[2]) ? 1 : 0;
    // With "all", the command succeeds when at least one device had the variable; the others are
    // skipped.
    if (dropped == 0)
        return QStringLiteral("error no variable %1 on %2").arg(words[2], words[1]);
    return QStringLiteral("ok");
}

QString TFleet::Refuse(const std::vector<int>& targets, const QStringList& words) {
    if (words.size() != 3 || !ParseSimOid(words[2]))
        return QStringLiteral("error refuse needs an address and an OID");
    int refused = 0;
    for (int t : targets)
        refused += m_devices[static_cast<size_t>(t)]->Refuse(words[2]) ? 1 : 0;
    if (refused == 0)
        return QStringLiteral("error no variable %1 on %2").arg(words[2], words[1]);
    return QStringLiteral("ok");
}

// tftp ADDR drop-ack|no-final-ack|stray|error CODE [TEXT]|blksize N|normal
QString TFleet::TftpCommand(const QStringList& words, const std::vector<int>& targets) {
    // words[2] exists, since Execute calls this only with three or more words.
    if (!m_tftp)
        return QStringLiteral("error the devices have no TFTP server (start with --tftp-port)");
    const QString fault = words[2].toLower();
    bool ok = false;
    // Parsed once. The checks below do not depend on the device, so bad arguments fail at the
    // first target before any device changes.
    const int value = words.size() > 3 ? words[3].toInt(&ok) : 0;
    for (int t : targets) {
        TSimTftp::TFaults& f = m_tftp->Faults(t);
        if (fault == QLatin1String("drop-ack") && words.size() == 3)
            f.DropAck = true;
        else if (fault == QLatin1String("no-final-ack") && words.size() == 3)
            f.NoFinalAck = true;
        else if (fault == QLatin1String("stray") && words.size() == 3)
            f.Stray = true;
        else if (fault == QLatin1String("error") && ok && value >= 0 && value <= 65535)
            f.Error = {static_cast<uint16_t>(value), words.mid(4).join(u' ').toLatin1()};
        else if (fault == QLatin1String("blksize") && words.size() == 4 && ok &&
                 (value == 0 || (value >= 8 && value <= 65464)))
            f.BlockSizeLimit = value;
        else if (fault == QLatin1String("normal") && words.size() == 3)
            f = TSimTftp::TFaults{false, false, std::nullopt, false, m_options.TftpBlockSizeLimit};
        else
            return QStringLiteral("error tftp needs drop-ack, no-final-ack, stray, error CODE "
                                  "[TEXT], blksize N (0 or 8..65464) or normal");
    }
    return QStringLiteral("ok");
}

// firmware ADDR: what the device's firmware is and what its TFTP server saw.
QString TFleet::FirmwareCommand(const std::vector<int>& targets) {
    const int t = targets.front();
    const TSimDevice& d = *m_devices[static_cast<size_t>(t)];
    const QByteArray& image = d.Firmware();
    // The SHA-1 of the image in hex, or "-" when the device holds none.
    const QString sha1 =
        image.isEmpty() ? QStringLiteral("-")
                        : QString::fromLatin1(
                              QCryptographicHash::hash(image, QCryptographicHash::Sha1).toHex());
    // Without a TFTP server, the counters come from a default-constructed status.
    const TSimTftp::TStatus status = m_tftp ? m_tftp->Status(t) : TSimTftp::TStatus{};
    return QStringLiteral("ok version=%1 upgrades=%2 size=%3 sha1=%4 stray-errors=%5 refused=%6")
        .arg(d.SoftwareVersion())
        .arg(status.Upgrades)
        .arg(image.size())
        .arg(sha1)
        .arg(status.StrayErrors)
        .arg(status.Refused);
}

// quality ADDR LINK [SIGNAL] | quality ADDR sweep
QString TFleet::QualityCommand(const std::vector<int>& targets, const QStringList& words) {
    std::optional<uint32_t> quality;
    // sweep hands nullopt to the device instead of a fixed quality.
    if (words.size() == 3 && words[2].toLower() == QLatin1String("sweep")) {
        quality = std::nullopt;
    } else {
        bool linkOk = false;
        bool signalOk = true;
        const int link = words.size() >= 3 ? words[2].toInt(&linkOk) : -1;
        // signal is 15 when omitted.
        const int signal = words.size() == 4 ? words[3].toInt(&signalOk) : 15;
        if (words.size() < 3 || words.size() > 4 || !linkOk || !signalOk || link < 0 || link > 15 ||
            signal < 0 || signal > 15)
            return QStringLiteral("error quality needs LINK [SIGNAL] (0..15 each) or sweep");
        // Link goes in the low 16 bits and signal from bit 16: link 12 with signal 15 gives 12 |
        // 15 << 16 = 983052.
        quality = static_cast<uint32_t>(link) | static_cast<uint32_t>(signal) << 16;
    }
    for (int t : targets)
        if (const QString error = m_devices[static_cast<size_t>(t)]->SetCommQuality(quality);
            !error.isEmpty())
            return QStringLiteral("error %1: %2")
                .arg(m_devices[static_cast<size_t>(t)]->Identity().AddressText(), error);
    return QStringLiteral("ok");
}

// macs ADDR N: the access point's MAC access list holds N entries from now on.
QString TFleet::MacsCommand(const std::vector<int>& targets, const QStringList& words) {
    bool ok = false;
    const int entries = words.size() == 3 ? words[2].toInt(&ok) : -1;
    // N runs from 0 to kMaxMacAccessRows (1024).
    if (!ok || entries < 0 || entries > static_cast<int>(kMaxMacAccessRows))
        return QStringLiteral("error macs needs a number of entries (0..%1)")
            .arg(kMaxMacAccessRows);
    for (int t : targets)
        if (const QString error =
                m_devices[static_cast<size_t>(t)]->SeedMacAccess(static_cast<uint32_t>(entries));
            !error.isEmpty())
            return QStringLiteral("error %1: %2")
                .arg(m_devices[static_cast<size_t>(t)]->Identity().AddressText(), error);
    return QStringLiteral("ok");
}

void TFleet::ReadControl() {
    char buffer[4096];
    for (;;) {
        // Reads until the non-blocking descriptor has nothing left to give.
        const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
            // End of input: no more commands, but the fleet keeps serving.
            epoll_ctl(m_epoll, EPOLL_CTL_DEL, STDIN_FILENO, nullptr);
            m_stdinOpen = false;
            break;
        }
        // EAGAIN or EINTR ends this read pass; the lines gathered so far still run below.
        if (got < 0)
            break;
        m_stdinBuffer.append(buffer, got);
        if (m_stdinBuffer.size() > 1 << 20)
            m_stdinBuffer.clear(); // a runaway line: drop it rather than grow without bound
    }
    qsizetype end;
    // Only complete lines run; a partial line stays in the buffer until a later readable event.
    while ((end = m_stdinBuffer.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(m_stdinBuffer.left(end)).trimmed();
        m_stdinBuffer.remove(0, end + 1);
        if (line.isEmpty())
            continue;
        const QString reply = Execute(line);
        // Each reply is flushed at once, so a caller reading standard output line by line gets it
        // without waiting.
        std::fputs(reply.toUtf8().constData(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
        // After quit, the lines still in the buffer are not run.
        if (m_quit)
            return;
    }
}
