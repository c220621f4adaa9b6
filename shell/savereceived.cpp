#include "shell/savereceived.h"

#include "history/modetext.h"
#include "platform/messagebox.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QProgressDialog>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

namespace {

constexpr int64_t kPiece = 4 << 20;


} // namespace

bool WriteReceivedFile(const QString &path, const ReceivedSaveJob &job,
                       const std::function<bool(double)> &progress, QString *error, bool *cancelled)
{
    *cancelled = false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    const CRecvStore &store = *job.store;
    const CModeText text(job.store, job.mode, 0, job.size);
    const int64_t total = job.mode < 0 ? job.size : text.Size();
    std::string piece;
    for (int64_t done = 0; done < total;) {
        const int64_t n = std::min(kPiece, total - done);
        piece.clear();
        if (job.mode < 0) {
            piece.resize(size_t(n));
            store.Read(done, n, piece.data());
        } else {
            text.Read(done, n, piece);
        }
        if (file.write(piece.data(), qint64(piece.size())) != qint64(piece.size())) {
            *error = file.errorString();
            file.cancelWriting();
            return false;
        }
        done += n;
        if (progress && !progress(double(done) / double(total))) {
            file.cancelWriting();
            *cancelled = true;
            *error = QCoreApplication::translate("SaveReceived", "保存を中止しました。");
            return false;
        }
    }
    if (!file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

void SaveReceivedData(QWidget *owner, const std::shared_ptr<const CRecvStore> &store, int dispMode)
{
    if (!store || store->Size() == 0)
        return;
    const QString rawFilter = QCoreApplication::translate("SaveReceived", "受信データ (*.bin)");
    const QString textFilter = QCoreApplication::translate("SaveReceived", "表示ﾓｰﾄﾞのﾃｷｽﾄ (*.txt)");
    QFileDialog dialog(owner, QCoreApplication::translate("SaveReceived", "受信データの保存"));
    dialog.setObjectName(QStringLiteral("saveReceivedDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters({rawFilter, textFilter});
    dialog.setDefaultSuffix(QStringLiteral("bin"));
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString &filter) {
        dialog.setDefaultSuffix(filter == textFilter ? QStringLiteral("txt") : QStringLiteral("bin"));
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().constFirst();
    ReceivedSaveJob job;
    job.store = store;
    job.mode = dialog.selectedNameFilter() == textFilter ? dispMode : -1;
    job.size = store->Size();

    QProgressDialog progress(QCoreApplication::translate("SaveReceived", "受信データを保存しています..."), QCoreApplication::translate("SaveReceived", "ｷｬﾝｾﾙ"), 0, 1000, owner);
    progress.setObjectName(QStringLiteral("saveReceivedProgress"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(300);
    QString error;
    bool cancelled = false;
    const bool ok = WriteReceivedFile(
        path, job,
        [&progress](double share) {
            progress.setValue(int(std::lround(share * 1000)));
            return !progress.wasCanceled();
        },
        &error, &cancelled);
    progress.reset();
    if (ok)
        return;
    LxMessageBox(cancelled ? QCoreApplication::translate("SaveReceived", "受信データの保存を中止しました。ファイルは作られていません。\n\n%1").arg(path)
                           : QCoreApplication::translate("SaveReceived", "受信データを保存できません。\n\n%1\n%2").arg(path, error),
                 MB_OK | MB_ICONEXCLAMATION);
}
