// The dialogs as data, the dialog model over its pages (without a device: pages are loaded
// from given values), configuration file names and headers, file differences, and the
// table-page variant.

#include "config_test_support.h"

#include "core/config/cfg_dialog_model.h"
#include "core/config/cfg_ip_page.h"
#include "core/config/cfg_table_page.h"
#include "core/config/cfg_wep_page.h"
#include "core/config/cfg_wireless_page.h"
#include "core/config/config_diff.h"
#include "core/config/config_file.h"
#include "core/config/profile_file.h"
#include "core/snmp/mib_tables.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ConfigTest;

namespace {

// Loads a page from DefaultValue() instead of a device, and counts the loads.
struct TCannedLoader {
    // The model whose pages get filled; the loader holds only a reference, so the model must
    // outlive it.
    TCfgDialogModel& Model;
    // Every call appends its index, repeats included, so a test sees both which pages were asked
    // for and how often; the export test expects exactly 0 to 7, one call per page.
    QList<int> Loaded;
    // Always reports success, so no test here covers a page load that fails.
    bool operator()(int index) {
        if (!Loaded.contains(index))
            Load(*Model.Page(index));
        Loaded.append(index);
        return true;
    }
};

// Wraps the loader in the model's loader callback. The lambda captures by reference, so the calls
// are counted in the caller's object, and that object must outlive the returned function.
TCfgPageLoader Canned(TCannedLoader& loader) {
    return [&loader](int index) { return loader(index); };
}

// One true flag per page, so an import may take every page the file holds.
QList<bool> All(const TCfgDialogModel& model) {
    return QList<bool>(model.PageCount(), true);
}

// The two AP product types share one dialog. Each type tried in the loop has no dialog, and the
// lookup returns nullptr for it rather than throwing.
TEST(CfgDialogs, EachProductTypeHasItsDialog) {
    EXPECT_EQ(CfgDialogFor(ptLX310), &ApCfgDialog());
    EXPECT_EQ(CfgDialogFor(ptLX4810), &ApCfgDialog());
    EXPECT_EQ(CfgDialogFor(ptBridge), &BridgeCfgDialog());
    EXPECT_EQ(CfgDialogFor(ptWEB), &WebCfgDialog());
    for (int type : {0, 2, 4, 7})
        EXPECT_EQ(CfgDialogFor(type), nullptr);
}

TEST(CfgDialogs, PagesInTabOrder) {
    // Joins each tab caption to its file section as "Caption=Section", so one list checks the tab
    // order, the captions and the section names together.
    auto captions = [](const TCfgDialogInfo& d) {
        QStringList list;
        for (const TCfgPageInfo& p : d.Pages)
            list << p.Caption + u'=' + p.Section;
        return list;
    };
    EXPECT_EQ(
        captions(ApCfgDialog()),
        QStringList({"IP=IP", "Filter=Filter", "TFTP=TFTP", "SNMP Access Control=SNMP Access Ctrls",
                     "Mac Acces Control=Mac Access Ctrls", "Wireless=Wireless", "Encryption=WEP",
                     "Trap Server=Trap Server"}));
    EXPECT_EQ(captions(BridgeCfgDialog()),
              QStringList({"IP=IP", "Filter=Filter", "Wireless=Wireless", "Bridge Mode=Bridge",
                           "Encryption=WEP", "SNMP Access Control=SNMP Access Ctrls",
                           "Trap Server=Trap Server", "Advanced=Advanced"}));
    EXPECT_EQ(captions(WebCfgDialog()),
              QStringList({"IP=IP", "Filter=Filter", "Wireless=Wireless", "Ethernet=Ethernet",
                           "Encryption=WEP", "SNMP Access Control=SNMP Access Ctrls",
                           "Trap Server=Trap Server"}));
    // Each product's wireless page is built from its own form class, even though all three share
    // the caption and the section "Wireless".
    EXPECT_EQ(ApCfgDialog().Pages[5].FormClass, "TFormCfgAPWireless");
    EXPECT_EQ(BridgeCfgDialog().Pages[2].FormClass, "TFormCfgBridgeWireless");
    EXPECT_EQ(WebCfgDialog().Pages[2].FormClass, "TFormCfgWebWireless");
    EXPECT_TRUE(ApCfgDialog().ConfirmText.startsWith("You must reset the AP before"));
    EXPECT_TRUE(BridgeCfgDialog().ConfirmText.startsWith("You must reset the WEB before"));
    // Only the Bridge and WEB dialogs check the SSID when a page is left.
    EXPECT_TRUE(BridgeCfgDialog().ChecksSsidOnLeave && WebCfgDialog().ChecksSsidOnLeave);
    EXPECT_FALSE(ApCfgDialog().ChecksSsidOnLeave);
    // The caption takes the product name and the address from the host record, with spaces inside
    // the parentheses.
    EXPECT_EQ(CfgDialogCaption(Host(ptWEB, 0, "w", "10.0.0.9")), "Config WEB ( 10.0.0.9 )");
}

TEST(CfgDialogs, TheMacTabNeedsItsFeatureAndTheTftpTabNeverShows) {
    // Runs once with no features and once with only the MAC access feature. Index 2 is the TFTP
    // page and index 4 the MAC page.
    for (int32_t features : {0, int32_t(ftMacAccess)}) {
        TCfgDialogModel model(ApCfgDialog(), Host(ptLX310, features));
        EXPECT_EQ(model.Captions().size(), 8); // the import list has every page
        EXPECT_FALSE(model.TabVisible(2));
        EXPECT_TRUE(model.PageActive(2));
        EXPECT_EQ(model.TabVisible(4), features != 0);
        EXPECT_EQ(model.PageActive(4), features != 0);
        int visible = 0;
        for (int i = 0; i < model.PageCount(); ++i)
            visible += model.TabVisible(i) ? 1 : 0;
        // Eight pages minus the hidden TFTP tab leaves 7 visible tabs; without the feature the MAC
        // tab is hidden as well, leaving 6.
        EXPECT_EQ(visible, features != 0 ? 7 : 6);
    }
}

// The feature sets cover none, all and the mask 0x1A0. The page count depends only on the product
// type, and each built page reports the section its dialog entry names.
TEST(CfgDialogModel, BuildsEveryPageForEveryDeviceKind) {
    for (uint8_t type : {uint8_t(ptLX310), uint8_t(ptLX4810), uint8_t(ptBridge), uint8_t(ptWEB)})
        for (int32_t features : {0, kAllFeatures, 0x1A0}) {
            TCfgDialogModel model(*CfgDialogFor(type), Host(type, features));
            EXPECT_EQ(model.PageCount(), type == ptWEB ? 7 : 8);
            for (int i = 0; i < model.PageCount(); ++i)
                EXPECT_EQ(model.Page(i)->Section(), model.PageInfo(i).Section);
        }
}

TEST(CfgDialogModel, FindsPagesByCaptionSectionOrForm) {
    TCfgDialogModel model(ApCfgDialog(), Host(ptLX310, kAllFeatures));
    // Captions are matched without regard to case: "encryption" finds the "Encryption" tab, as
    // does its section "WEP". A form class name also finds its page, and a name the dialog lacks
    // gives -1.
    EXPECT_EQ(model.FindPage("encryption"), 6);
    EXPECT_EQ(model.FindPage("WEP"), 6);
    EXPECT_EQ(model.FindPage("TFormCfgAPWireless"), 5);
    EXPECT_EQ(model.FindPage("Ethernet"), -1);
}

// Export asks the loader for each page, writes each page's keys under its section, and adds the
// header section last.
TEST(CfgDialogModel, ExportWritesLoadedPagesThenTheHeader) {
    TCfgDialogModel model(ApCfgDialog(), Host(ptLX310, kAllFeatures));
    TCannedLoader loader{model, {}};
    TProfileFile file;
    model.ExportPages(file, Canned(loader));
    // Table pages without rows (SNMP access, trap servers) have no keys to write.
    EXPECT_EQ(file.Sections(), QStringList({"IP", "Filter", "TFTP", "Mac Access Ctrls", "Wireless",
                                            "WEP", "Header"}));
    // The header names the device type by its display name "LX310/320", the same name the import
    // compares against.
    EXPECT_EQ(file.ReadString("Header", "Device", {}), "LX310/320");
    // Every present page was loaded, the never-shown TFTP page too.
    EXPECT_EQ(loader.Loaded, QList<int>({0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST(CfgDialogModel, TheHeaderMustNameTheHostsProductType) {
    TCfgDialogModel model(ApCfgDialog(), Host(ptLX310, kAllFeatures));
    TCannedLoader loader{model, {}};
    // The cases are a header for another product, a file with no header, and an empty file. All
    // three are refused with the same message.
    for (const char* text : {"[Header]\nDevice=LX4810\n[IP]\nDHCP=1\n", "[IP]\nDHCP=1\n", ""}) {
        TProfileFile file;
        file.SetData(text);
        try {
            model.ImportPages(file, All(model), Canned(loader));
            FAIL() << text;
        } catch (const EError& e) {
            EXPECT_EQ(e.Message(), "Invalid Config File !");
        }
    }
    // The header is checked before any page is loaded, so a refused file causes no device reads.
    EXPECT_TRUE(loader.Loaded.isEmpty());
    TProfileFile file;
    // Section and key names and the device name match without regard to case. The result lists the
    // index of each page that took a section; here only the IP page does.
    file.SetData("[header]\ndevice=lx310/320\n[IP]\nDHCP=0\nIP Address=10.2.2.2\n");
    EXPECT_EQ(model.ImportPages(file, All(model), Canned(loader)), QList<int>({0}));
    EXPECT_TRUE(model.Page(0)->Modified());
    EXPECT_FALSE(model.Page(5)->Modified()); // no section: unchanged
    EXPECT_TRUE(model.AnyModified());
}

// The file's WEP section holds a key value that cannot be converted. The IP and Wireless sections
// come before it and have already been applied, so the test shows that the failure rolls every
// page back to its loaded state.
TEST(CfgDialogModel, AnImportThatFailsOnAPagePutsEveryPageBack) {
    TCfgDialogModel model(BridgeCfgDialog(), Host(ptBridge, 0x1A0));
    TCannedLoader loader{model, {}};
    TProfileFile file;
    file.SetData("[Header]\nDevice=Bridge\n[IP]\nDHCP=0\nIP Address=10.3.3.3\n"
                 "[Wireless]\nSSID=new\n[WEP]\nKey 4=XYZ\n");
    EXPECT_THROW(model.ImportPages(file, All(model), Canned(loader)), EConvertError);
    for (int i = 0; i < model.PageCount(); ++i)
        EXPECT_FALSE(model.Page(i)->Modified()) << i;
    // These are the values the canned load put in before the import, so the IP and SSID changes
    // from the file were undone.
    EXPECT_EQ(model.Page(0)->Text(TCfgIPPage::fIpAddress), "10.0.0.5");
    EXPECT_EQ(model.Page(2)->Text(TCfgWirelessPage::fSsid), "lab");
}

// Only the Wireless page (index 2 in the WEB dialog) is chosen. The unchosen IP page is neither
// loaded nor changed, though the file has an IP section.
TEST(CfgDialogModel, OnlyChosenPagesAreLoadedAndImported) {
    TCfgDialogModel model(WebCfgDialog(), Host(ptWEB, 0x1A0));
    TCannedLoader loader{model, {}};
    TProfileFile file;
    file.SetData("[Header]\nDevice=WEB\n[IP]\nDHCP=0\n[Wireless]\nSSID=only\n");
    QList<bool> chosen(model.PageCount(), false);
    chosen[2] = true;
    EXPECT_EQ(model.ImportPages(file, chosen, Canned(loader)), QList<int>({2}));
    EXPECT_EQ(loader.Loaded, QList<int>({2}));
    EXPECT_FALSE(model.Page(0)->Modified());
}

TEST(CfgDialogModel, ADroppedPageIsNotModifiedAndTakesNoPart) {
    TCfgDialogModel model(ApCfgDialog(), Host(ptLX310, kAllFeatures));
    TCannedLoader loader{model, {}};
    loader(5);
    model.Page(5)->SetText(TCfgWirelessPage::fSsid, "edited");
    ASSERT_TRUE(model.AnyModified());
    // Dropping clears the page's edits, makes it inactive and hides its tab. From then on, export
    // skips its section, import ignores it, and storing leaves it out.
    model.DropPage(5);
    EXPECT_FALSE(model.Page(5)->Modified());
    EXPECT_FALSE(model.PageActive(5));
    EXPECT_FALSE(model.TabVisible(5));
    EXPECT_FALSE(model.AnyModified());
    TProfileFile out;
    model.ExportPages(out, Canned(loader));
    EXPECT_FALSE(out.SectionExists("Wireless"));
    TProfileFile in;
    in.SetData("[Header]\nDevice=LX310/320\n[Wireless]\nSSID=x\n");
    // The file's only page section belongs to the dropped page. The import therefore matches no
    // page and throws, even though the header is valid.
    EXPECT_THROW(model.ImportPages(in, All(model), Canned(loader)), EError); // no page took it
    EXPECT_TRUE(model.StoreAllPages().isEmpty()); // nothing modified, nothing sent
}

TEST(CfgDialogModel, TheCheckNamesTheFirstPageThatCannotBeStored) {
    TCfgDialogModel model(ApCfgDialog(), Host(ptLX310, kAllFeatures));
    TCannedLoader loader{model, {}};
    loader(0);
    loader(6);
    // A valid gateway leaves page 0 modified and storable, so the exception must come from page
    // 6's key and not simply from the first modified page.
    model.Page(0)->SetText(TCfgIPPage::fDefaultGateway, "10.0.0.254");
    model.Page(6)->SetText(TCfgWepPage::KeyField(0), "01");
    try {
        // All modified pages are checked before any is stored. The key "01" on page 6 is refused,
        // and the exception carries the page index and the file key of the field.
        model.StoreAllPages();
        FAIL() << "stored";
    } catch (const EInvalidParameter& e) {
        EXPECT_EQ(e.Page, 6);
        EXPECT_EQ(e.FieldKey, "Key 0");
    }
    // Nothing was sent: the pages (which have no manager here) are still modified.
    EXPECT_TRUE(model.Page(0)->Modified());
}

TEST(CfgDialogModel, AnImportThatMatchesNoChosenPageSaysSoAndChangesNothing) {
    TCfgDialogModel model(WebCfgDialog(), Host(ptWEB, 0x1A0));
    TCannedLoader loader{model, {}};
    TProfileFile file;
    // The Bridge section belongs to no page of the WEB dialog, and the IP page is left unchosen.
    // No chosen page matches, so the import throws its own message rather than the header message.
    file.SetData("[Header]\nDevice=WEB\n[Bridge]\nMode=1\n[IP]\nDHCP=0\n");
    QList<bool> chosen(model.PageCount(), true);
    chosen[0] = false; // the IP page, which the file holds, is not chosen
    try {
        model.ImportPages(file, chosen, Canned(loader));
        FAIL() << "imported";
    } catch (const EError& e) {
        EXPECT_EQ(e.Message(), "The file holds none of the chosen pages.");
    }
    EXPECT_FALSE(model.AnyModified());
}

TEST(CfgDialogModel, RefusedPagesNamesTheFirstRefusalOfEachModifiedPage) {
    TCfgDialogModel model(ApCfgDialog(), Host(ptLX310, kAllFeatures));
    TCannedLoader loader{model, {}};
    for (int page : {0, 5, 6})
        loader(page);
    // Pages that were loaded but not edited are not modified, so they are not checked and none is
    // refused.
    EXPECT_TRUE(model.RefusedPages().isEmpty());
    model.Page(0)->SetText(TCfgIPPage::fDefaultGateway, "10.0.0");
    // Forty characters exceed the 32 allowed for an SSID.
    model.Page(5)->SetText(TCfgWirelessPage::fSsid, QString(40, u's'));
    model.Page(6)->SetText(TCfgWepPage::KeyField(0), "01");
    // One entry per refused modified page, in page order, each holding the first field that page
    // refused.
    const QList<EInvalidParameter> refused = model.RefusedPages();
    ASSERT_EQ(refused.size(), 3);
    EXPECT_EQ(refused[0].Page, 0);
    EXPECT_EQ(refused[0].FieldKey, "Default Gateway");
    EXPECT_EQ(refused[1].Page, 5);
    EXPECT_EQ(refused[1].Message(), "SSID: at most 32 characters");
    EXPECT_EQ(refused[2].Page, 6);
    try {
        // CheckPages throws the first refusal, the one from page 0, rather than collecting them
        // all.
        model.CheckPages();
        FAIL() << "accepted";
    } catch (const EInvalidParameter& e) {
        EXPECT_EQ(e.Page, 0);
    }
}

TEST(CfgStoreResult, TheTextNamesThePagesWrittenFailedAndNotWritten) {
    const QStringList captions = {
        "IP",       "Filter",     "TFTP",       "SNMP Access Control", "Mac Acces Control",
        "Wireless", "Encryption", "Trap Server"};
    // The text joins the captions of each group with ", " and separates the written, failed and
    // not-written parts with "; ". An empty part is left out, as the next two cases show.
    TCfgStoreResult result;
    result.Written = {0, 1, 2};
    result.Failed = 5;
    result.Error = "The value is not appropriate for the variable being set.";
    result.NotWritten = {6, 7};
    EXPECT_EQ(StoreResultText(result, captions),
              "IP, Filter, TFTP written; Wireless failed: The value is not appropriate for the "
              "variable being set.; Encryption, Trap Server not written");
    result.Written.clear();
    EXPECT_EQ(StoreResultText(result, captions),
              "Wireless failed: The value is not appropriate for the variable being set.; "
              "Encryption, Trap Server not written");
    result.NotWritten.clear();
    result.Written = {0};
    EXPECT_EQ(StoreResultText(result, captions),
              "IP written; Wireless failed: The value is not appropriate for the variable "
              "being set.");
    // Failed at -1 means no page failed, so Ok() holds and the text has only the written part.
    const TCfgStoreResult ok{{0, 5}, -1, {}, {}};
    EXPECT_TRUE(ok.Ok());
    EXPECT_EQ(StoreResultText(ok, captions), "IP, Wireless written");
}

class ConfigFiles : public ::testing::Test {
protected:
    // A folder of this process's own: ctest runs the tests of this fixture side by side, and
    // one test's clean-up must not take another's files.
    void SetUp() override {
        // Qt's test mode points the standard locations at test folders rather than the user's real
        // ones.
        QStandardPaths::setTestModeEnabled(true);
        // The process id in the application name gives each test process its own configuration
        // folder.
        QCoreApplication::setApplicationName(
            QStringLiteral("vantorel-config-test-%1").arg(QCoreApplication::applicationPid()));
        // Starts every test without the folder; the first file-name test relies on it being
        // absent.
        QDir(ConfigFolder(false)).removeRecursively();
    }
    void TearDown() override { QDir(ConfigFolder(false)).removeRecursively(); }
};

TEST_F(ConfigFiles, DefaultNamesLiveInTheUsersFolderWithSafeCharacters) {
    // ConfigFolder(false) only names the folder, while ConfigFolder() also creates it, as the next
    // two checks show.
    EXPECT_FALSE(QDir(ConfigFolder(false)).exists());
    const QString folder = ConfigFolder();
    EXPECT_TRUE(QDir(folder).exists());
    EXPECT_TRUE(folder.endsWith("/configurations"));
    // An empty host name falls back to the product name, with its slash turned into an underscore.
    EXPECT_EQ(DefaultExportFileName(Host(ptLX310, 0, "")), folder + "/LX310_320.cfg");
    EXPECT_EQ(DefaultExportFileName(Host(ptWEB, 0, "a/b:c*?\"<>|\\\td")),
              folder + "/a_b_c________d.cfg");
    // The import name joins the product name and the host name with an underscore.
    EXPECT_EQ(DefaultImportFileName(Host(ptLX310, 0, "hall")), folder + "/LX310_320_hall.cfg");
    EXPECT_EQ(ConfigFilePath("mine.cfg"), folder + "/mine.cfg");
    // A relative name is placed in the folder, while an absolute path is kept as given.
    EXPECT_EQ(ConfigFilePath("/tmp/abs.cfg"), "/tmp/abs.cfg");
    EXPECT_EQ(FileNameText(".."), "..");
}

// Writing into an existing file keeps sections no page owns, such as Bridge, replaces the header's
// device name, and appends the page sections after them. The old file uses CRLF line endings.
TEST_F(ConfigFiles, ExportKeepsOtherSectionsAndAFailedOneLeavesTheFileWhole) {
    QTemporaryDir dir;
    const QString path = dir.filePath("site.cfg");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("[Bridge]\r\nBridge Mode=1\r\n[Header]\r\nDevice=Bridge\r\n");
    }
    TCfgDialogModel model(WebCfgDialog(), Host(ptWEB, 0x1A0));
    TCannedLoader loader{model, {}};
    model.WriteConfigFile(path, Canned(loader));
    TProfileFile written;
    written.Load(path);
    EXPECT_EQ(written.Sections(),
              QStringList({"Bridge", "Header", "IP", "Filter", "Wireless", "Ethernet", "WEP"}));
    EXPECT_EQ(written.ReadString("Header", "Device", {}), "WEB");
    EXPECT_EQ(written.ReadString("Bridge", "Bridge Mode", {}), "1");

    // An AP export that fails on its empty aging timer leaves the file as it was.
    const QByteArray before = [&] {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    TCfgDialogModel ap(ApCfgDialog(), Host(ptLX310, kAllFeatures));
    TCannedLoader apLoader{ap, {}};
    apLoader(5);
    ap.Page(5)->SetText(TCfgWirelessPage::fAgingTimer, "");
    // The conversion fails while the export is still building its data, and the file bytes
    // compared below stay exactly as before.
    EXPECT_THROW(ap.WriteConfigFile(path, Canned(apLoader)), EConvertError);
    QFile after(path);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before);
}

TEST_F(ConfigFiles, TheDialogsExportAndImportTakeRelativeNamesFromTheFolder) {
    TCfgDialogModel model(WebCfgDialog(), Host(ptWEB, 0x1A0, "client"));
    TCannedLoader loader{model, {}};
    model.ExportConfig("typed.cfg", Canned(loader));
    EXPECT_TRUE(QFile::exists(ConfigFolder() + "/typed.cfg"));
    // The WEB dialog has seven pages, but its SNMP and trap tables have no rows and write no
    // sections, so only pages 0 to 4 come back.
    EXPECT_EQ(model.ImportConfig(All(model), "typed.cfg", Canned(loader)),
              QList<int>({0, 1, 2, 3, 4}));
}

TEST_F(ConfigFiles, ReadConfigFileRefusesAFileThatDoesNotExist) {
    TCfgDialogModel model(BridgeCfgDialog(), Host(ptBridge, 0x1A0));
    TCannedLoader loader{model, {}};
    EXPECT_THROW(model.ReadConfigFile(All(model), "/nonexistent/x.cfg", Canned(loader)), EError);
}

// Sections and keys are compared without regard to case, so "[ip]" with "dhcp=0" matches "[IP]"
// with "DHCP=0" and gives no line. The lines follow the first file's section order and then the
// sections only the second file has; a missing side prints "(none)".
TEST(ConfigDiff, ListsChangedMissingAndAddedKeysBySection) {
    TProfileFile a;
    a.SetData("[IP]\nDHCP=0\nIP Address=10.0.0.1\n[Wireless]\nSSID=lab\n[Header]\nDevice=WEB\n");
    TProfileFile b;
    b.SetData("[ip]\ndhcp=0\nIP Address=10.0.0.2\nSubnet Mask=255.0.0.0\n[Header]\nDevice=WEB\n"
              "[WEP]\nMethod=1\n");
    QStringList lines;
    for (const TConfigDifference& d : DiffConfigFiles(a, b))
        lines << DifferenceLine(d);
    EXPECT_EQ(lines, QStringList({"IP/IP Address: 10.0.0.1 -> 10.0.0.2",
                                  "IP/Subnet Mask: (none) -> 255.0.0.0",
                                  "Wireless/SSID: lab -> (none)", "WEP/Method: (none) -> 1"}));
    EXPECT_TRUE(DiffConfigFiles(a, a).isEmpty());
}

// WEP keys and SNMP access entries print only "(secret changed)". This holds for a key that exists
// in just one file, such as "IP 3", where a plain key would show "(none)". MAC addresses are still
// shown in full.
TEST(ConfigDiff, SecretsAreListedAsChangedWithoutTheirValues) {
    TProfileFile a;
    a.SetData("[WEP]\nMethod=1\nKey 0=12\nKey 19=**\nAddr 0=00:11:22:33:44:55\n"
              "[SNMP Access Ctrls]\nIP 0=10.0.0.1\tsecret-one\tRead\n"
              "[Wireless]\nSSID=lab\n");
    TProfileFile b;
    b.SetData("[wep]\nMethod=2\nkey 0=AB\nKey 19=CD\nAddr 0=00:11:22:33:44:66\n"
              "[SNMP Access Ctrls]\nIP 0=10.0.0.1\tsecret-two\tRead\nIP 3=\tthird\t\n"
              "[Wireless]\nSSID=lab2\n");
    QStringList lines;
    for (const TConfigDifference& d : DiffConfigFiles(a, b))
        lines << DifferenceLine(d);
    EXPECT_EQ(lines, QStringList({"WEP/Method: 1 -> 2", "WEP/Key 0: (secret changed)",
                                  "WEP/Key 19: (secret changed)",
                                  "WEP/Addr 0: 00:11:22:33:44:55 -> 00:11:22:33:44:66",
                                  "SNMP Access Ctrls/IP 0: (secret changed)",
                                  "SNMP Access Ctrls/IP 3: (secret changed)",
                                  "Wireless/SSID: lab -> lab2"}));
    // Checks the joined output for each secret value, so none leaks into any line.
    for (const char* secret : {"secret-one", "secret-two", "third", "12", "AB", "CD"})
        EXPECT_FALSE(lines.join('\n').contains(QLatin1String(secret))) << secret;
    // The page models say which keys they are.
    EXPECT_TRUE(IsSecretConfigKey("WEP", "Key 7"));
    EXPECT_TRUE(IsSecretConfigKey("snmp access ctrls", "ip 2"));
    EXPECT_FALSE(IsSecretConfigKey("WEP", "Method"));
    EXPECT_FALSE(IsSecretConfigKey("WEP", "Addr 1"));
    EXPECT_FALSE(IsSecretConfigKey("Trap Server", "Server 0"));
    EXPECT_FALSE(IsSecretConfigKey("Mac Access Ctrls", "Mac 0"));
    // Whether a key is secret depends on its section: "Key 0" under IP is not secret.
    EXPECT_FALSE(IsSecretConfigKey("IP", "Key 0"));
}

TEST(CfgTablePage, RowsGoToTheFileAsTabSeparatedLinesAndBack) {
    TTestTrapPage page(Host(ptLX310, 0));
    // The second row's last cell holds a tab, which the file format would otherwise read as a
    // column separator.
    page.SetRows({{"10.0.0.9", "Wireless"}, {"10.0.0.1", "Ethernet\tx"}});
    EXPECT_FALSE(page.CanInsertRows());
    // The trap page does not allow inserting rows, so the row count stays at 2.
    page.InsertRow(0, {"1.1.1.1", ""});
    EXPECT_EQ(page.RowCount(), 2);
    TProfileFile file;
    page.ExportToFile(file);
    EXPECT_EQ(file.ReadString("Trap Server", "Server 0", {}), "10.0.0.9\tWireless");
    // On export, a tab inside a cell becomes a space.
    EXPECT_EQ(file.ReadString("Trap Server", "Server 1", {}), "10.0.0.1\tEthernet x");
    ASSERT_TRUE(page.ImportFromFile(file));
    // Import fills a fixed number of rows, here 4, and leaves a row empty when its "Server n" key
    // is absent.
    EXPECT_EQ(page.RowCount(), 4); // a fixed count: missing keys give empty rows
    EXPECT_EQ(page.Row(3), QStringList({"", ""}));
    EXPECT_TRUE(page.Modified());
    // An empty address cannot be stored; the check names the row before anything is sent.
    EXPECT_THROW(page.Check(), EInvalidParameter);
    page.SetRow(2, {"0.0.0.0", ""});
    page.SetRow(3, {"0.0.0.0", ""});
    EXPECT_NO_THROW(page.Check());
    page.SortRows(0);
    EXPECT_EQ(page.Cell(0, 0), "0.0.0.0");
    EXPECT_EQ(page.Cell(3, 0), "10.0.0.9");
    // Snapshots carry the rows.
    const auto snapshot = page.Snapshot();
    page.SetRow(0, {"9.9.9.9", ""});
    // Restoring the snapshot brings back the row contents as they were when it was taken, undoing
    // the edit to row 0.
    page.Restore(snapshot);
    EXPECT_EQ(page.Cell(0, 0), "0.0.0.0");
}

} // namespace
