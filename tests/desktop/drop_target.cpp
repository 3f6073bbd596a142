// A drop target for the desktop tests, standing in for a file manager: a window of its own that
// takes the files dropped onto it as a file manager does (the URLs of text/uri-list, read only on
// the drop) and copies each into OUT. Written for the test to read:
//   OUT/entered         once a drag of files has come over it (its data not asked for)
//   OUT/files/NAME      a copy of each file dropped
//   OUT/dropped         the names dropped, one a line, written last
//   drop_target OUT TITLE

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QSaveFile>
#include <QUrl>
#include <QVBoxLayout>

namespace {

bool writeAll(const QString& path, const QByteArray& bytes) {
    QSaveFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.commit();
}

class Target : public QLabel {
public:
    explicit Target(QString out) : out_(std::move(out)) {
        setAcceptDrops(true);
        setAlignment(Qt::AlignCenter);
        setText(QStringLiteral("Drop files here"));
    }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override {
        // As a file manager decides: by the kinds of data offered, not by the data.
        if (!event->mimeData()->hasUrls()) return;
        event->acceptProposedAction();
        writeAll(out_ + QStringLiteral("/entered"), {});
    }
    void dragMoveEvent(QDragMoveEvent* event) override {
        if (event->mimeData()->hasUrls()) event->acceptProposedAction();
    }
    void dropEvent(QDropEvent* event) override {
        const QList<QUrl> urls = event->mimeData()->urls();
        event->acceptProposedAction();
        QDir().mkpath(out_ + QStringLiteral("/files"));
        QByteArray names;
        for (const QUrl& url : urls) {
            const QString name = QFileInfo(url.toLocalFile()).fileName();
            QFile in(url.toLocalFile());
            QByteArray bytes;
            if (url.isLocalFile() && in.open(QIODevice::ReadOnly)) bytes = in.readAll();
            else names += "unreadable: ";
            writeAll(out_ + QStringLiteral("/files/") + name, bytes);
            names += name.toUtf8() + '\n';
        }
        writeAll(out_ + QStringLiteral("/dropped"), names);
        setText(QStringLiteral("Dropped: %1").arg(urls.size()));
    }

private:
    QString out_;
};

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc < 3) return 2;
    Target target(QString::fromLocal8Bit(argv[1]));
    target.setWindowTitle(QString::fromLocal8Bit(argv[2]));
    target.resize(320, 320);
    target.show();
    return QApplication::exec();
}
