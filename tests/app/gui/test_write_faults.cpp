// Every file the program writes, on a disk that is full and on one that
// refuses writes, through the front end that writes it: the window, the batch
// command, or the manager that makes the dictionaries' sample files. For
// each: the older file stays as it was, the message names the file and the
// cause, nothing claims success, and no temporary or partial file is left.
//
// The faults are real file systems, a small tmpfs per case filled up or
// remounted read-only, in a mount namespace of the test's own so that no
// mount outlives the process: chmod would not do, as CI runs as root. Where
// mounting is not allowed the cases are skipped, saying why.

#include "app/gui/reraduverozid.h"
#include "detection/gui/add_word_dialog.h"
#include "detection/gui/options_dialog.h"
#include "detection/names_dictionary_manager.h"
#include "output/anonymized_pdf_writer.h"
#include "tests/support/gui/fake_prompts.h"
#include "tests/support/log_capture.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/test_env.h"
#include "tests/tools/batch_fixture.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace celanto;
using namespace celanto::test;

namespace {

enum class Fault { DiskFull, ReadOnly };

// Each file the program writes, with the front end that writes it.
enum class Kind {
    CopyWindow,
    CopyBatch,
    ReportWindow,
    ReportBatch,
    JsonBatch,
    WhitelistTab,
    BlacklistTree,
    WhitelistSeedWindow,
    WhitelistSeedBatch,
    DictionarySample,
    OptionsWindow,
    PrefsOnClose,
    PrefsTheme,
    PrefsRecentFiles,
};

// Why this process cannot mount file systems; empty when it can. Set by main.
QString mount_problem;

bool write_proc_file(const char* path, const QByteArray& text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool whole = ::write(fd, text.constData(), size_t(text.size())) == ssize_t(text.size());
    ::close(fd);
    return whole;
}

// Moves the process into a mount namespace of its own, as root or, failing
// that, as root of a user namespace of its own. Must run before any thread
// exists. Returns why it could not.
QString enter_own_mount_namespace()
{
    if (::unshare(CLONE_NEWNS) != 0) {
        const QString refused = qt_error_string(errno);
        const QByteArray uid = QByteArray::number(::geteuid());
        const QByteArray gid = QByteArray::number(::getegid());
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return QStringLiteral("no mount namespace of the test's own (%1): run as root or allow user namespaces")
                .arg(refused);
        if (!write_proc_file("/proc/self/setgroups", "deny") ||
            !write_proc_file("/proc/self/uid_map", "0 " + uid + " 1") ||
            !write_proc_file("/proc/self/gid_map", "0 " + gid + " 1"))
            return QStringLiteral("the user namespace cannot map this user");
    }
    // What is mounted here is seen nowhere else, and goes with the process.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return QStringLiteral("cannot make the mounts private: %1").arg(qt_error_string(errno));
    return {};
}

// A small tmpfs mounted over a folder for one case, unmounted with it.
class SmallDisk {
public:
    explicit SmallDisk(const QString& folder) : folder_(QFile::encodeName(folder))
    {
        QDir().mkpath(folder);
        if (::mount("tmpfs", folder_.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m,mode=0755") != 0)
            error_ = QStringLiteral("cannot mount a tmpfs: %1").arg(qt_error_string(errno));
    }
    ~SmallDisk()
    {
        if (error_.isEmpty())
            ::umount2(folder_.constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    QString error() const { return error_; }

    // Takes every free block, as a disk that has filled up.
    bool fill() const
    {
        const QByteArray path = folder_ + "/riempitivo";
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        const QByteArray chunk(64 * 1024, '\0');
        while (::write(fd, chunk.constData(), size_t(chunk.size())) > 0) {
        }
        const bool full = errno == ENOSPC;
        ::close(fd);
        return full;
    }

    bool make_read_only() const
    {
        return ::mount(nullptr, folder_.constData(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) ==
               0;
    }

private:
    QByteArray folder_;
    QString error_;
};

// Every entry under folder, hidden ones included, with what it holds: a
// file's size and digest, a link's target.
QStringList snapshot(const QString& folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        QString entry = QDir(folder).relativeFilePath(path);
        if (info.isSymLink())
            entry += QStringLiteral(" -> ") + info.symLinkTarget();
        else if (info.isDir())
            entry += QLatin1Char('/');
        else
            entry += QStringLiteral(" %1 %2")
                         .arg(info.size())
                         .arg(QString::fromLatin1(
                             QCryptographicHash::hash(read_all(path), QCryptographicHash::Sha256).toHex()));
        entries << entry;
    }
    entries.sort();
    return entries;
}

// What a front end says that would make a user believe the file was written.
const QRegularExpression CLAIMS_SUCCESS(
    QStringLiteral("successo|Completato|Opzioni salvate|Copiata|[Cc]reato file|aggiunt[ae]|aggiornata|scritt[oi] "));

const QByteArray OLDER = "il contenuto di prima\n";

}  // namespace

Q_DECLARE_METATYPE(Kind)
Q_DECLARE_METATYPE(Fault)

class TestWriteFaults : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    int case_ = 0;

    std::unique_ptr<FakePrompts> prompts_;
    std::unique_ptr<FakeDesktop> desktop_;
    std::unique_ptr<RERAduverozid> window_;

    void open_window(const QString& data_dir)
    {
        window_ = std::make_unique<RERAduverozid>(*prompts_, *desktop_, Environment::from_process(data_dir));
        window_->show_summary_on_complete = false;
    }

    // The data folder as the window leaves it after its first start, every
    // file it reads already there.
    static void fill_data_folder(const QString& data_dir)
    {
        write_all(QDir(data_dir).filePath(QStringLiteral("whitelist.dat")), "# Whitelist\nTribunale\n");
        write_all(QDir(data_dir).filePath(QStringLiteral("blacklist.dat")), "# Blacklist\nBianchi\n");
        write_all(QDir(data_dir).filePath(QStringLiteral("anonymization_prefs.json")), "{\"cap\": false}\n");
        write_all(QDir(data_dir).filePath(QStringLiteral("ui_prefs.ini")), "[ui]\ntheme = light\n\n");
    }

    // Opens the document in the window and reads it; detection ticks what it
    // finds, so there is something to hide.
    void analyse_in_window(const QString& input)
    {
        window_->load_pdf_from_path(input);
        QVERIFY(window_->pdf_document);
        window_->run_ocr_analysis();
        QTRY_VERIFY_WITH_TIMEOUT(!window_->analysis_running(), 60000);
        QVERIFY(!window_->document.found_entities.empty());
    }

    // What the window showed and logged since the case began.
    QStringList told_by_window(const LogCapture& log) const
    {
        QStringList told = log.lines();
        for (const FakePrompts::Call& call : prompts_->calls)
            told << call.title + QStringLiteral(": ") + call.text;
        if (window_) {
            if (const auto* status = window_->findChild<QLabel*>(QStringLiteral("status_label")))
                told << status->text();
        }
        return told;
    }

    template <typename Widget>
    static Widget* top_level(const QString& name)
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* found = qobject_cast<Widget*>(widget); found && found->objectName() == name && found->isVisible())
                return found;
        }
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        qRegisterMetaType<Kind>();
        qRegisterMetaType<Fault>();
    }

    void init()
    {
        prompts_ = std::make_unique<FakePrompts>();
        desktop_ = std::make_unique<FakeDesktop>();
    }

    void cleanup()
    {
        window_.reset();
        desktop_.reset();
        prompts_.reset();
    }

    void failed_writes_keep_the_older_file_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<Fault>("fault");
        const std::pair<Kind, const char*> kinds[] = {
            {Kind::CopyWindow, "anonymised copy, window"},
            {Kind::CopyBatch, "anonymised copy, batch"},
            {Kind::ReportWindow, "report, window"},
            {Kind::ReportBatch, "report, batch"},
            {Kind::JsonBatch, "JSON, batch"},
            {Kind::WhitelistTab, "whitelist, tab"},
            {Kind::BlacklistTree, "blacklist, entities tree"},
            {Kind::WhitelistSeedWindow, "whitelist first copy, window"},
            {Kind::WhitelistSeedBatch, "whitelist first copy, batch"},
            {Kind::DictionarySample, "names dictionary sample"},
            {Kind::OptionsWindow, "options, window"},
            {Kind::PrefsOnClose, "ui_prefs.ini, window closing"},
            {Kind::PrefsTheme, "ui_prefs.ini, theme"},
            {Kind::PrefsRecentFiles, "ui_prefs.ini, recent files"},
        };
        for (const auto& [kind, name] : kinds) {
            QTest::addRow("%s, disk full", name) << kind << Fault::DiskFull;
            QTest::addRow("%s, read-only", name) << kind << Fault::ReadOnly;
        }
    }

    void failed_writes_keep_the_older_file()
    {
        QFETCH(Kind, kind);
        QFETCH(Fault, fault);
        if (!mount_problem.isEmpty())
            QSKIP(qPrintable(mount_problem));

        const QString base = dir_.filePath(QStringLiteral("caso-%1").arg(++case_));
        const QString disk = QDir(base).filePath(QStringLiteral("disco"));
        const QString healthy = QDir(base).filePath(QStringLiteral("sano"));
        QVERIFY(QDir().mkpath(healthy));
        const SmallDisk small_disk(disk);
        if (!small_disk.error().isEmpty())
            QSKIP(qPrintable(small_disk.error()));
        const auto on_disk = [&](const QString& name) { return QDir(disk).filePath(name); };
        const auto on_healthy = [&](const QString& name) { return QDir(healthy).filePath(name); };

        // The files as they were before: the one that fails on the broken
        // disk, everything else on the healthy one.
        QString target;  // the file whose write fails, as the program names it
        QString input;
        const bool batch = kind == Kind::CopyBatch || kind == Kind::ReportBatch || kind == Kind::JsonBatch ||
                           kind == Kind::WhitelistSeedBatch;
        std::optional<BatchWorkspace> work;
        if (batch) {
            work.emplace();
            QVERIFY(work->is_valid());
        }
        switch (kind) {
        case Kind::CopyWindow:
        case Kind::CopyBatch:
            target = on_disk(QStringLiteral("copia.pdf"));
            write_all(target, OLDER);
            write_all(report_path_for(target), OLDER);
            break;
        case Kind::ReportWindow:
        case Kind::ReportBatch:
            // The report is a link into the broken disk; the copy beside it
            // could be written.
            write_all(on_healthy(QStringLiteral("copia.pdf")), OLDER);
            write_all(on_disk(QStringLiteral("report.pdf")), OLDER);
            target = report_path_for(on_healthy(QStringLiteral("copia.pdf")));
            QVERIFY(QFile::link(on_disk(QStringLiteral("report.pdf")), target));
            break;
        case Kind::JsonBatch:
            target = on_disk(QStringLiteral("risultato.json"));
            write_all(target, OLDER);
            break;
        case Kind::WhitelistTab:
        case Kind::BlacklistTree:
        case Kind::OptionsWindow:
        case Kind::PrefsOnClose:
        case Kind::PrefsTheme:
        case Kind::PrefsRecentFiles:
            fill_data_folder(on_disk(QStringLiteral("dati")));
            target = on_disk(kind == Kind::WhitelistTab    ? QStringLiteral("dati/whitelist.dat")
                             : kind == Kind::BlacklistTree ? QStringLiteral("dati/blacklist.dat")
                             : kind == Kind::OptionsWindow ? QStringLiteral("dati/anonymization_prefs.json")
                                                           : QStringLiteral("dati/ui_prefs.ini"));
            break;
        case Kind::WhitelistSeedWindow:
        case Kind::WhitelistSeedBatch:
            fill_data_folder(on_disk(QStringLiteral("dati")));
            target = on_disk(QStringLiteral("dati/whitelist.dat"));
            QVERIFY(QFile::remove(target));
            break;
        case Kind::DictionarySample:
            write_all(on_disk(QStringLiteral("risorse/assets/data/cognomi.txt")), "# Cognomi\nrossi\n");
            write_all(on_disk(QStringLiteral("risorse/assets/data/aziende.txt")), "# Aziende\nAcme\n");
            target = on_disk(QStringLiteral("risorse/assets/data/nomi_italiani.txt"));
            break;
        }
        if (kind == Kind::CopyWindow || kind == Kind::ReportWindow || kind == Kind::PrefsRecentFiles || batch)
            input = make_text_document(healthy, QStringLiteral("atto.pdf"));

        // The window is opened and the document read while the disk works.
        const bool window = !batch && kind != Kind::DictionarySample && kind != Kind::WhitelistSeedWindow;
        if (window) {
            const bool data_on_disk = kind != Kind::CopyWindow && kind != Kind::ReportWindow;
            const QString data_dir =
                data_on_disk ? on_disk(QStringLiteral("dati")) : on_healthy(QStringLiteral("dati"));
            if (!data_on_disk)
                fill_data_folder(data_dir);
            open_window(data_dir);
            if (kind == Kind::CopyWindow || kind == Kind::ReportWindow)
                analyse_in_window(input);
        }

        if (fault == Fault::DiskFull)
            QVERIFY(small_disk.fill());
        else
            QVERIFY(small_disk.make_read_only());
        const QStringList disk_before = snapshot(disk);
        const QStringList healthy_before = snapshot(healthy);

        const LogCapture log;
        QStringList told;
        switch (kind) {
        case Kind::CopyWindow:
        case Kind::ReportWindow:
            prompts_->file_answers = {kind == Kind::CopyWindow ? target : on_healthy(QStringLiteral("copia.pdf"))};
            window_->generate_anonymized_pdf();
            QCOMPARE(prompts_->of_kind(FakePrompts::Kind::Error).size(), size_t(1));
            break;
        case Kind::CopyBatch:
        case Kind::ReportBatch:
        case Kind::JsonBatch:
        case Kind::WhitelistSeedBatch: {
            QStringList arguments;
            if (kind == Kind::WhitelistSeedBatch)
                arguments << QStringLiteral("--data-dir") << on_disk(QStringLiteral("dati"))
                          << QStringLiteral("--analyse-only");
            else
                arguments << QStringLiteral("-o")
                          << (kind == Kind::CopyBatch ? target : on_healthy(QStringLiteral("copia.pdf")));
            if (kind == Kind::JsonBatch)
                arguments << QStringLiteral("--json") << target;
            const BatchRun run = work->run(arguments << input, kind != Kind::WhitelistSeedBatch);
            // The input fails when its files cannot be written; the lists
            // fall back to what they hold in memory and the run goes on.
            QCOMPARE(run.exit_code, kind == Kind::WhitelistSeedBatch ? 0 : 1);
            told = QString::fromUtf8(run.err + run.out).split(QLatin1Char('\n'));
            break;
        }
        case Kind::WhitelistTab: {
            window_->add_to_whitelist();
            auto* dialog = top_level<AddWordDialog>(QStringLiteral("add_word_dialog"));
            QVERIFY(dialog);
            dialog->entry()->setText(QStringLiteral("Zeta"));
            dialog->findChild<QPushButton*>(QStringLiteral("btn_add_word"))->click();
            break;
        }
        case Kind::BlacklistTree: {
            const QString key = entity_key(QStringLiteral("cognome_dizionario"), QStringLiteral("Verdi"));
            window_->document.found_entities.insert_or_assign(
                key, EntityData{QStringLiteral("cognome_dizionario"), QStringLiteral("Verdi"), {}});
            window_->document.blacklist_flags.insert_or_assign(key, true);
            window_->save_selected_to_blacklist();
            break;
        }
        case Kind::WhitelistSeedWindow: {
            StdoutCapture out;
            open_window(on_disk(QStringLiteral("dati")));
            told = QString::fromUtf8(out.finish()).split(QLatin1Char('\n'));
            break;
        }
        case Kind::DictionarySample: {
            const NamesDictionaryManager dictionaries(on_disk(QStringLiteral("risorse")));
            QVERIFY(dictionaries.names().isEmpty());
            QCOMPARE(dictionaries.surnames().size(), 1);
            break;
        }
        case Kind::OptionsWindow: {
            window_->open_options_dialog();
            auto* dialog = top_level<OptionsDialog>(QStringLiteral("options_dialog"));
            QVERIFY(dialog);
            dialog->findChild<QPushButton*>(QStringLiteral("btn_save_options"))->click();
            QCOMPARE(prompts_->of_kind(FakePrompts::Kind::Error).size(), size_t(1));
            break;
        }
        case Kind::PrefsOnClose:
            window_->show();
            QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
            QVERIFY(window_->close());
            break;
        case Kind::PrefsTheme:
            window_->_apply_theme(QStringLiteral("dark"));
            break;
        case Kind::PrefsRecentFiles:
            window_->load_pdf_from_path(input);
            QVERIFY(window_->pdf_document);
            break;
        }
        told << told_by_window(log);

        // The older files, and nothing else, on both disks.
        QCOMPARE(snapshot(disk), disk_before);
        QCOMPARE(snapshot(healthy), healthy_before);
        // The cause, with the file it stopped, wherever a failure is told.
        const QString cause =
            QStringLiteral("Impossibile scrivere %1: %2")
                .arg(QDir::toNativeSeparators(target),
                     fault == Fault::DiskFull ? QStringLiteral("disco pieno") : QStringLiteral("permesso negato"));
        static const QRegularExpression failure(QStringLiteral("Errore|Impossibile|non salvat"));
        const QStringList naming = told.filter(QDir::toNativeSeparators(target)).filter(failure);
        QVERIFY2(!naming.isEmpty(), qPrintable(told.join(QLatin1Char('\n'))));
        for (const QString& line : naming)
            QVERIFY2(line.contains(cause), qPrintable(line));
        const QStringList claims = told.filter(CLAIMS_SUCCESS);
        QVERIFY2(claims.isEmpty(), qPrintable(claims.join(QLatin1Char('\n'))));
    }
};

int main(int argc, char** argv)
{
    // First, while the process has a single thread.
    mount_problem = enter_own_mount_namespace();
    celanto::test::prepare_test_process();
    QApplication app(argc, argv);
    TestWriteFaults test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_write_faults.moc"
