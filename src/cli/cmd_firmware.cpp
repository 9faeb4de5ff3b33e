// vantorel-cli firmware: builds and checks firmware images, and loads one into devices with
// the station's own upgrade run.

#include "cli/cli_commands.h"
#include "cli/cli_output.h"

#include "core/firmware/firmware_image.h"
#include "core/firmware/firmware_upgrade.h"
#include "core/snmp/mib_tables.h"

#include <QFile>
#include <QSaveFile>

namespace {

// Accepts decimal, "0x" hex (either case) or "$" hex. "17", "0x11" and "$11" all give 17. A bare
// "0x" fails to parse, and 256 or a negative value is rejected with ECliUsage.
uint8_t ModelArgument(const QString& text) {
    QString t = text.trimmed();
    bool ok = false;
    int value = 0;
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        value = t.mid(2).toInt(&ok, 16);
    else if (t.startsWith(u'$'))
        value = t.mid(1).toInt(&ok, 16);
    else
        value = t.toInt(&ok);
    if (!ok || value < 0 || value > 255)
        throw ECliUsage(
            QStringLiteral("--model wants a model code 0..255 (17 or 0x11), not \"%1\"").arg(text));
    return static_cast<uint8_t>(value);
}

// The code in decimal and in two-digit hex. 17 gives "17 (0x11)", and 5 gives "5 (0x05)".
QString ModelText(uint8_t code) {
    return QStringLiteral("%1 (0x%2)").arg(code).arg(code, 2, 16, QLatin1Char('0'));
}

// A bad --header-mask or --header-swaps value is reported as a usage error rather than a plain
// error.
TFirmwareHeaderKey HeaderKeyOption(const TCliOptions& options) {
    try {
        return ParseFirmwareHeaderKey(options.Value(QStringLiteral("header-mask")),
                                      options.Value(QStringLiteral("header-swaps")));
    } catch (const EConvertError& e) {
        throw ECliUsage(e.Message());
    }
}

QByteArray ReadFile(const QString& path) {
    const std::optional<QByteArray> bytes = TFirmwareUpgrade::ReadFirmwareFile(path);
    if (!bytes)
        throw EError(
            QStringLiteral("%1: %2").arg(path, FirmwareCheckText(TFirmwareCheck::ReadError)));
    return *bytes;
}

// Args are [pack, PAYLOAD, OUT]. The size check compares header plus payload with kMinFileSize.
// Its message states the payload minimum as kMinFileSize minus kHeaderSize.
int Pack(TCliContext& context) {
    if (context.Args.size() != 3)
        throw ECliUsage(QStringLiteral("pack needs PAYLOAD and OUT.dwn"));
    if (!context.Options.Has(QStringLiteral("model")))
        throw ECliUsage(QStringLiteral("pack needs --model CODE"));
    const uint8_t model = ModelArgument(context.Options.Value(QStringLiteral("model")));
    const QString version = context.Options.Value(QStringLiteral("version"));
    const TFirmwareHeaderKey key = HeaderKeyOption(context.Options);
    const QByteArray payload = ReadFile(context.Args[1]);
    if (Firmware::kHeaderSize + payload.size() < Firmware::kMinFileSize)
        throw EError(QStringLiteral("The payload has %1 bytes; an image needs at least %2 after "
                                    "its header")
                         .arg(payload.size())
                         .arg(Firmware::kMinFileSize - Firmware::kHeaderSize));
    QByteArray image;
    try {
        // BuildFirmwareImage's conversion errors are reported as usage errors, like bad options.
        image = BuildFirmwareImage(payload, model, version, key);
    } catch (const EConvertError& e) {
        throw ECliUsage(e.Message());
    }
    const QString out = context.Args[2];
    // QSaveFile writes to a temporary file and replaces OUT only on commit. When any step fails,
    // an existing OUT stays as it was.
    QSaveFile file(out);
    // flush() checked on its own: commit() (Qt 6.4) ignores a failed flush and would put a
    // short image in place on a full disk.
    if (!file.open(QIODevice::WriteOnly) || file.write(image) != image.size() || !file.flush() ||
        !file.commit())
        throw EError(QStringLiteral("%1: %2").arg(out, file.errorString()));
    context.Out << out << ": " << image.size() << " bytes, model " << ModelText(model)
                << (version.isEmpty() ? QString() : QStringLiteral(", version ") + version) << '\n';
    return exitOk;
}

// Args are [check, FILE]. Without --model, the model is passed as nullopt. Size, model and version
// are printed whenever the file could be read, even when the check then fails. An unreadable file
// prints only the ReadError text.
int Check(TCliContext& context) {
    if (context.Args.size() != 2)
        throw ECliUsage(QStringLiteral("check needs one FILE"));
    std::optional<uint8_t> model;
    if (context.Options.Has(QStringLiteral("model")))
        model = ModelArgument(context.Options.Value(QStringLiteral("model")));
    const TFirmwareHeaderKey key = HeaderKeyOption(context.Options);
    const std::optional<QByteArray> image = TFirmwareUpgrade::ReadFirmwareFile(context.Args[1]);
    const TFirmwareCheck check =
        image ? CheckFirmwareImage(*image, model, key) : TFirmwareCheck::ReadError;
    if (image) {
        context.Out << "size " << image->size() << '\n';
        if (const auto header = ReadFirmwareHeader(*image, key)) {
            context.Out << "model " << ModelText(header->ModelCode) << '\n';
            if (!header->Version.isEmpty())
                context.Out << "version " << header->Version << '\n';
        }
    }
    if (check != TFirmwareCheck::Ok) {
        context.Out << FirmwareCheckText(check) << '\n';
        return exitFailure;
    }
    context.Out << "OK\n";
    return exitOk;
}

// The product type of the first host: --type, else from its sysObjectID as the hosts view
// identifies a row.
uint8_t ProductTypeOf(TCliContext& context, const QString& host) {
    if (context.Options.Has(QStringLiteral("type")))
        return Cli::ProductTypeArgument(context.Options.Value(QStringLiteral("type")));
    auto manager = Cli::OpenManager(context.Options);
    TMibArray mibs = ObjectIdMibs;
    manager->GetMibs(host, mibs);
    const uint8_t type = ProductTypeFromEnterprise(mibs[0].Value.toString());
    if (type == ptUnknown)
        throw EError(QStringLiteral("%1: UnSupport Device! (sysObjectID %2)")
                         .arg(host, mibs[0].Value.toString()));
    return type;
}

QString ResultLine(const THostUpgradeResult& r, bool verify) {
    switch (r.State) {
    case THostUpgradeState::Upgraded: {
        QString line = QStringLiteral("%1\tupgraded\t%2 bytes in %3 ms")
                           .arg(r.Host)
                           .arg(r.Bytes)
                           .arg(r.Milliseconds);
        if (verify)
            line += QStringLiteral("\tS/W Version %1 -> %2").arg(r.VersionBefore, r.VersionAfter);
        return line;
    }
    case THostUpgradeState::Failed:
        return QStringLiteral("%1\tfailed\t%2").arg(r.Host, r.Message);
    case THostUpgradeState::NotVerified:
        return QStringLiteral("%1\tfailed\tnot verified: %2").arg(r.Host, r.Message);
    case THostUpgradeState::Cancelled:
        return QStringLiteral("%1\tfailed\tcancelled").arg(r.Host);
    case THostUpgradeState::NotTried:
        break;
    }
    return QStringLiteral("%1\tnot tried").arg(r.Host);
}

// Args are [upgrade, FILE, HOST...]. Every host is validated before any request, and the image is
// read before the product type is looked up. The first host alone supplies the product type and
// address in info, and the SNMP timeout defaults to 1000 ms without --timeout.
int Upgrade(TCliContext& context) {
    if (context.Args.size() < 3)
        throw ECliUsage(QStringLiteral("upgrade needs FILE and at least one HOST"));
    QStringList hosts;
    for (qsizetype i = 2; i < context.Args.size(); ++i)
        hosts << Cli::HostArgument(context.Args[i]);
    const TCliOptions& o = context.Options;
    // Ranges: jobs 1..64 (default 1), tftp-timeout 100..600000, verify-timeout 100..3600000,
    // blksize 8..65464 (default 512).
    const int jobs = o.IntValue(QStringLiteral("jobs"), 1, 1, 64);
    const int tftpTimeout = o.IntValue(QStringLiteral("tftp-timeout"), 15000, 100, 600000);
    const int verifyTimeout = o.IntValue(QStringLiteral("verify-timeout"), 60000, 100, 3600000);
    const int blockSize = o.IntValue(QStringLiteral("blksize"), 512, 8, 65464);
    const TFirmwareHeaderKey key = HeaderKeyOption(o);
    const QString path = context.Args[1];
    const QByteArray image = ReadFile(path);

    TDeviceInfo info;
    info.Address = hosts.front();
    info.ProductType = ProductTypeOf(context, hosts.front());
    info.SnmpTimeout = o.TimeoutMs.value_or(1000);
    // The whole host list is handed over as one tab-joined string.
    TFirmwareUpgrade run(hosts.join(u'\t'), info);
    run.Jobs = jobs;
    run.ReceiveTimeout = tftpTimeout;
    run.RequestedBlockSize = blockSize;
    run.Verify = o.Has(QStringLiteral("verify"));
    run.VerifyTimeout = verifyTimeout;
    // Without --keep-going the run stops after the first failure.
    run.StopOnFailure = !o.Has(QStringLiteral("keep-going"));
    run.HeaderKey = key;
    run.OnLog = [&context](const QString& line) {
        context.Out << line << '\n';
        context.Out.flush();
    };
    // run is captured by reference; it outlives RunUpgrade, which is the only place the callback
    // can fire.
    run.OnHostDone = [&context, &run](const THostUpgradeResult& result) {
        context.Out << ResultLine(result, run.Verify) << '\n';
        context.Out.flush();
    };
    const TUpgradeResult result = run.RunUpgrade(image, UpgradeFileName(path));
    // On success each host's line has already come from OnHostDone.
    if (result.Succeeded())
        return exitOk;
    // On failure, hosts left NotTried are listed after the run, followed by the run's message on
    // standard error.
    for (const THostUpgradeResult& host : result.Hosts)
        if (host.State == THostUpgradeState::NotTried)
            context.Out << ResultLine(host, run.Verify) << '\n';
    context.Out.flush();
    context.Err << result.Message << '\n';
    return exitFailure;
}

} // namespace

TCliCommand FirmwareCommand() {
    TCliCommand command;
    command.Name = QStringLiteral("firmware");
    command.Synopsis = QStringLiteral("pack|check|upgrade ...");
    command.Description = QStringLiteral(
        "firmware pack --model CODE [--version TEXT] PAYLOAD OUT.dwn\n"
        "  builds an image the station accepts: a scrambled header with the model code,\n"
        "  the version text and the checksum, followed by PAYLOAD (at least 20 bytes).\n"
        "firmware check FILE [--model CODE]\n"
        "  prints size, model code and version of an image and what the station's check says\n"
        "  (\"OK\", \"Invalid firmware file!\", ...); exit 1 unless OK.\n"
        "firmware upgrade FILE HOST... [--jobs N] [--verify] [--keep-going]\n"
        "  the station's upgrade: the file is checked against the first host's model code,\n"
        "  every host's model is read, then per host \"Upgrade File\" is set and the image\n"
        "  sent by TFTP to --tftp-port; one result line per host (HOST<TAB>upgraded|failed|\n"
        "  not tried<TAB>...). N hosts at a time (default 1); the first failure stops the\n"
        "  rest unless --keep-going. --verify waits (--verify-timeout MS, default 60000) until\n"
        "  each device answers again after its restart and prints its S/W Version before and\n"
        "  after; a device not seen restarting fails (\"failed<TAB>not verified: ...\"). A\n"
        "  final block the device never acknowledged is noted in the log (the transfer counts\n"
        "  as complete: a device may restart first; --verify tells whether it took the image).\n"
        "  --type names the product type instead of reading it from the first host;\n"
        "  --tftp-timeout MS (default 15000) and --blksize N (default 512) set the transfer.\n"
        "  Exit 1 when any host failed.\n"
        "--header-mask M and --header-swaps S replace the header constants (as the station's\n"
        "settings \"Header Mask\" and \"Header Swaps\").");
    command.ValueOptions = {
        QStringLiteral("model"),   QStringLiteral("version"),      QStringLiteral("jobs"),
        QStringLiteral("type"),    QStringLiteral("tftp-timeout"), QStringLiteral("verify-timeout"),
        QStringLiteral("blksize"), QStringLiteral("header-mask"),  QStringLiteral("header-swaps")};
    command.FlagOptions = {QStringLiteral("verify"), QStringLiteral("keep-going")};
    command.OptionHelp = {
        {QStringLiteral("model"),
         {QStringLiteral("CODE"), QStringLiteral("the model code of the image (pack, check)")}},
        {QStringLiteral("version"),
         {QStringLiteral("TEXT"), QStringLiteral("the version text the image carries (pack)")}},
        {QStringLiteral("jobs"), {QStringLiteral("N"), QStringLiteral("hosts upgraded at a time")}},
        {QStringLiteral("type"),
         {QStringLiteral("TYPE"), QStringLiteral("the hosts' product type, not read (upgrade)")}},
        {QStringLiteral("tftp-timeout"),
         {QStringLiteral("MS"), QStringLiteral("wait for a TFTP answer (default 15000)")}},
        {QStringLiteral("verify-timeout"),
         {QStringLiteral("MS"), QStringLiteral("wait for a device after its restart")}},
        {QStringLiteral("blksize"),
         {QStringLiteral("N"), QStringLiteral("TFTP block size asked for (default 512)")}},
        {QStringLiteral("header-mask"),
         {QStringLiteral("M"), QStringLiteral("the image header's mask, as \"Header Mask\"")}},
        {QStringLiteral("header-swaps"),
         {QStringLiteral("S"),
          QStringLiteral("the image header's byte exchanges, as \"Header Swaps\"")}},
        {QStringLiteral("verify"),
         {QString(), QStringLiteral("wait until each device answers again (upgrade)")}},
        {QStringLiteral("keep-going"),
         {QString(), QStringLiteral("go on with the next host after a failure (upgrade)")}},
    };
    command.Examples = {
        QStringLiteral("firmware pack --model 0x11 --version 2.10 payload.bin ap_v210.dwn"),
        QStringLiteral("firmware check ap_v210.dwn --model 0x11"),
        QStringLiteral("--port 16100 --tftp-port 16900 firmware upgrade ap_v210.dwn 127.0.1.1 "
                       "127.0.1.2 --jobs 2 --verify")};
    // Args[0] picks the action. A missing or unknown action throws ECliUsage.
    command.Run = [](TCliContext& context) {
        const QString action = context.Args.value(0);
        if (action == QLatin1String("pack"))
            return Pack(context);
        if (action == QLatin1String("check"))
            return Check(context);
        if (action == QLatin1String("upgrade"))
            return Upgrade(context);
        throw ECliUsage(QStringLiteral("firmware needs pack, check or upgrade"));
    };
    return command;
}
