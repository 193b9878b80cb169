#include "ZoomDialog.h"

#include "Counted.h"
#include "HexText.h"
#include "Services.h"
#include "WindowLayout.h"

#include <QKeyEvent>
#include <QCheckBox>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QImage>
#include <QPixmap>
#include <QProgressDialog>
#include <QTimer>
#include <atomic>
#include <thread>
#include <QSaveFile>
#include <QScrollBar>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

constexpr qsizetype kBytesPerLine = 16;
constexpr int kPictureSide = 200;
// The most bytes loaded into the box where the column sets no smaller
// limit: shown as spaced hex, they take a dozen bytes each.
constexpr qint64 kLoadBytes = qint64(256) << 20;
// A file up to this size is loaded at once; a bigger one with a progress
// window and Cancel, read a chunk at a time.
constexpr qint64 kLoadAtOnceBytes = qint64(4) << 20;
constexpr qint64 kLoadChunkBytes = qint64(1) << 20;

// Bytes as lines of hex pairs apart: easy to find one's place in, and a
// text box lays out many short lines far faster than one long one.
QString spacedHex(const QString& hex)
{
    const QStringView digits = QStringView(hex).mid(hex.startsWith(QLatin1String("0x")) ? 2 : 0);
    QString text;
    text.reserve(digits.size() * 3 / 2 + 1);
    for (qsizetype i = 0; i < digits.size(); i += 2) {
        if (i > 0)
            text += (i / 2) % kBytesPerLine == 0 ? QLatin1Char('\n') : QLatin1Char(' ');
        text += digits.mid(i, 2);
    }
    return text;
}

// The picture kinds the preview knows, by their first bytes.
const char* pictureFormat(const QByteArray& bytes)
{
    if (bytes.startsWith("\x89PNG\r\n\x1a\n"))
        return "PNG";
    if (bytes.startsWith("\xFF\xD8\xFF"))
        return "JPEG";
    if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a"))
        return "GIF";
    if (bytes.startsWith("BM"))
        return "BMP";
    return nullptr;
}

const QString kNotHex = QStringLiteral("Not binary: type pairs of hexadecimal digits (0-9, A-F), spaces allowed.");
const QString kAnyFile = QStringLiteral("All Files (*)|*");

} // namespace

ZoomDialog::ZoomDialog()
{
    setObjectName(QStringLiteral("frmZoom"));
    setModal(true);
    resize(560, 380);
    auto* layout = new QVBoxLayout(this);
    textBox = new QPlainTextEdit(this);
    textBox->setObjectName(QStringLiteral("txtValue"));
    textBox->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    textBox->setTabStopDistance(4 * textBox->fontMetrics().horizontalAdvance(QLatin1Char(' ')));
    pictureLabel = new QLabel(this);
    pictureLabel->setObjectName(QStringLiteral("lblPicture"));
    pictureLabel->setAlignment(Qt::AlignCenter);
    pictureLabel->setMinimumWidth(kPictureSide);
    auto* valueRow = new QHBoxLayout();
    valueRow->addWidget(textBox, 1);
    valueRow->addWidget(pictureLabel);
    layout->addLayout(valueRow, 1);

    auto* row = new QHBoxLayout();
    nullBox = new QCheckBox(QStringLiteral("NULL"), this);
    nullBox->setObjectName(QStringLiteral("chkNull"));
    lengthLabel = new QLabel(this);
    lengthLabel->setObjectName(QStringLiteral("lblLength"));
    okButton = new QPushButton(QStringLiteral("OK"), this);
    okButton->setObjectName(QStringLiteral("cmdOK"));
    cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("cmdCancel"));
    loadButton = new QPushButton(QStringLiteral("&Load from File\u2026"), this);
    loadButton->setObjectName(QStringLiteral("cmdLoad"));
    saveButton = new QPushButton(QStringLiteral("&Save to File\u2026"), this);
    saveButton->setObjectName(QStringLiteral("cmdSave"));
    // Return belongs to the text box: it types a line break.
    for (QPushButton* b : {okButton, cancelButton, loadButton, saveButton})
        b->setAutoDefault(false);
    row->addWidget(nullBox);
    row->addWidget(lengthLabel, 1);
    row->addWidget(loadButton);
    row->addWidget(saveButton);
    row->addWidget(okButton);
    row->addWidget(cancelButton);
    layout->addLayout(row);

    textBox->installEventFilter(this);
    connect(okButton, &QPushButton::clicked, this, &ZoomDialog::tryAccept);
    connect(loadButton, &QPushButton::clicked, this, &ZoomDialog::loadFile);
    connect(saveButton, &QPushButton::clicked, this, &ZoomDialog::saveFile);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(textBox, &QPlainTextEdit::textChanged, this, &ZoomDialog::showLength);
    // The text box stays open to the keyboard while NULL is ticked: what is
    // typed there is the value, so typing unticks NULL.
    connect(textBox, &QPlainTextEdit::textChanged, this, [this] {
        if (request_ && textBox->document()->isModified() && nullBox->isChecked())
            nullBox->setChecked(false);
    });
    connect(nullBox, &QCheckBox::toggled, this, &ZoomDialog::showLength);
}

bool ZoomDialog::eventFilter(QObject* watched, QEvent* event)
{
    // Ctrl+Enter is OK from the text box too, where Enter types a line break.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (enter && (key->modifiers() & Qt::ControlModifier) && okButton->isVisible()) {
            okButton->click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ZoomDialog::ask(ZoomRequest& request)
{
    request_ = &request;
    setWindowTitle(QStringLiteral("Zoom \u2013 ") + request.caption);
    textBox->setPlainText(request.binary ? spacedHex(request.value.text()) : request.value.text());
    textBox->setLineWrapMode(request.binary ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
    // Hex in columns, the pairs of each line under those of the others.
    textBox->setFont(request.binary ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : font());
    const QString line = spacedHex(QString(2 * kBytesPerLine, QLatin1Char('0')));
    textBox->setMinimumWidth(request.binary ? textBox->fontMetrics().horizontalAdvance(line + QStringLiteral("000"))
                                                  + textBox->verticalScrollBar()->sizeHint().width()
                                            : 0);
    loadButton->setVisible(request.binary && !request.readOnly);
    saveButton->setVisible(request.binary);
    pictureLabel->setVisible(false);
    if (request.binary)
        showPicture(BytesOfHex(request.value.text()).value_or(QByteArray()));
    textBox->document()->setModified(false);
    textBox->setReadOnly(request.readOnly);
    nullBox->setChecked(request.value.isNull());
    nullBox->setEnabled(!request.readOnly);
    okButton->setVisible(!request.readOnly);
    cancelButton->setText(request.readOnly ? QStringLiteral("Close") : QStringLiteral("Cancel"));
    showLength();
    resize(std::max(width(), sizeHint().width()), height());
    PlaceOverActiveWindow(this);
    textBox->setFocus();
    if (exec() == QDialog::Accepted && !request.readOnly)
        request.answer = typedValue();
    request_ = nullptr;
}

std::optional<QByteArray> ZoomDialog::typedBytes() const
{
    return BytesOfHex(textBox->document()->toRawText());
}

CellValue ZoomDialog::typedValue() const
{
    if (nullBox->isChecked())
        return CellValue::Null();
    const CellValue& original = request_->value;
    if (!textBox->document()->isModified())
        return original.isNull() ? CellValue(request_->binary ? QStringLiteral("0x") : QString()) : original;
    if (request_->binary) // one form whatever the spacing; tryAccept lets no other text through
        return CellValue(HexText(typedBytes().value_or(QByteArray())));
    // The box keeps its lines apart as paragraphs; they go back as the
    // value had them (CR LF where it used CR LF), nothing else changed.
    QString text = textBox->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    if (original.text().contains(QLatin1String("\r\n")))
        text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return CellValue(text);
}

void ZoomDialog::showLength()
{
    const qint64 most = request_ ? request_->maxCharacters : 0;
    if (request_ && request_->binary && !nullBox->isChecked()) {
        const std::optional<QByteArray> bytes = typedBytes();
        if (!bytes) {
            lengthLabel->setText(kNotHex);
            return;
        }
        showPicture(*bytes);
        lengthLabel->setText(most > 0 ? QStringLiteral("%1 of %2").arg(QLocale().toString(bytes->size()),
                                                                        Counted(most, QStringLiteral("byte"), QStringLiteral("bytes")))
                                      : Counted(bytes->size(), QStringLiteral("byte"), QStringLiteral("bytes")));
        return;
    }
    const qint64 length = request_ ? typedValue().text().size() : 0;
    lengthLabel->setText(most > 0 ? QStringLiteral("%1 of %2").arg(QLocale().toString(length), QLocale().toString(most))
                                  : Counted(length, QStringLiteral("character"), QStringLiteral("characters")));
}

void ZoomDialog::showPicture(const QByteArray& bytes)
{
    const char* format = pictureFormat(bytes);
    QImage picture = format ? QImage::fromData(bytes, format) : QImage();
    pictureLabel->setVisible(!picture.isNull());
    if (picture.isNull())
        return;
    if (picture.width() > kPictureSide || picture.height() > kPictureSide)
        picture = picture.scaled(kPictureSide, kPictureSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    pictureLabel->setPixmap(QPixmap::fromImage(picture));
}

void ZoomDialog::tryAccept()
{
    // A text that is not hex stays in the box as typed, to be mended.
    if (request_ && request_->binary && !nullBox->isChecked() && !typedBytes()) {
        lengthLabel->setText(kNotHex);
        textBox->setFocus();
        return;
    }
    accept();
}

void ZoomDialog::loadFile()
{
    const QString path = services().fileDialogs->getOpenFileName(this, QStringLiteral("Load from File"), kAnyFile);
    if (path.isEmpty())
        return;
    const auto refuse = [&](const QString& why) { MsgBox(this, why, MsgButtons::Ok, MsgIcon::Exclamation); };
    // A pipe or a device would be read for ever (or until it ends), and a
    // file past the column's size would only fill the memory as hex.
    const QFileInfo info(path);
    if (!info.isFile()) {
        refuse(QStringLiteral("%1 is not a file whose bytes can be loaded: only a regular file can.").arg(path));
        return;
    }
    const qint64 most = request_ && request_->maxCharacters > 0 ? std::min(request_->maxCharacters, kLoadBytes)
                                                                 : kLoadBytes;
    if (info.size() > most) {
        refuse(QStringLiteral("%1 holds %2 bytes, more than the %3 %4 takes. Nothing was loaded.")
                   .arg(path, QLocale().toString(info.size()), QLocale().toString(most),
                        most < kLoadBytes ? QStringLiteral("column") : QStringLiteral("Zoom window")));
        return;
    }
    std::optional<QString> hex = readHex(path, most);
    if (!hex)
        return;
    nullBox->setChecked(false);
    textBox->setPlainText(*hex);
    textBox->document()->setModified(true);
    showLength();
}

std::optional<QString> ZoomDialog::readHex(const QString& path, qint64 most)
{
    // Read and made into hex on a thread of its own, the window showing
    // how far it got, with Cancel; a small file is read at once.
    struct Reading {
        std::atomic<qint64> done = 0;
        std::atomic<bool> finished = false;
        QString hex;
        QString failure;
    } reading;
    const auto read = [&reading, path, most](std::stop_token stop) {
        QFile file(path);
        QByteArray bytes;
        if (file.open(QIODevice::ReadOnly)) {
            while (!stop.stop_requested() && bytes.size() <= most) {
                const QByteArray chunk = file.read(kLoadChunkBytes);
                if (chunk.isEmpty())
                    break;
                bytes += chunk;
                reading.done = bytes.size();
            }
        }
        if (!file.isOpen() || file.error() != QFileDevice::NoError)
            reading.failure = QStringLiteral("%1 could not be read: %2").arg(path, file.errorString());
        else if (bytes.size() > most) // grew since it was measured
            reading.failure = QStringLiteral("%1 grew past %2 bytes while it was read. Nothing was loaded.")
                                  .arg(path, QLocale().toString(most));
        else if (!stop.stop_requested())
            reading.hex = spacedHex(HexText(bytes));
        reading.finished = true;
    };
    const qint64 size = QFileInfo(path).size();
    if (size <= kLoadAtOnceBytes) {
        read(std::stop_token());
    } else {
        QProgressDialog progress(QStringLiteral("Loading %1\u2026").arg(QFileInfo(path).fileName()),
                                 QStringLiteral("Cancel"), 0, int(size / 1024), this);
        progress.setWindowTitle(QStringLiteral("Load from File"));
        progress.setWindowModality(Qt::ApplicationModal);
        progress.setMinimumDuration(0);
        progress.setAutoReset(false);
        progress.setAutoClose(false);
        QEventLoop loop;
        QTimer poll;
        connect(&poll, &QTimer::timeout, &loop, [&] {
            progress.setValue(int(reading.done / 1024));
            if (reading.finished)
                loop.quit();
        });
        connect(&progress, &QProgressDialog::canceled, &loop, &QEventLoop::quit);
        std::jthread worker(read);
        progress.open();
        poll.start(50);
        loop.exec();
        if (!reading.finished) { // cancelled: the worker stops at its next chunk
            worker.request_stop();
            return std::nullopt;
        }
    }
    if (!reading.failure.isEmpty()) {
        MsgBox(this, reading.failure, MsgButtons::Ok, MsgIcon::Exclamation);
        return std::nullopt;
    }
    return std::move(reading.hex);
}

void ZoomDialog::saveFile()
{
    const std::optional<QByteArray> bytes = typedBytes();
    if (!bytes) {
        lengthLabel->setText(kNotHex);
        return;
    }
    const QString path = services().fileDialogs->getSaveFileName(this, QStringLiteral("Save to File"), kAnyFile);
    if (path.isEmpty())
        return;
    if (QFileInfo::exists(path)
        && MsgBox(this, QStringLiteral("%1 already exists. Replace it?").arg(path), MsgButtons::YesNo,
                  MsgIcon::Question)
            != MsgAnswer::Yes)
        return;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(*bytes) != bytes->size()
        || !file.commit()) {
        MsgBox(this, QStringLiteral("%1 could not be written: %2").arg(path, file.errorString()), MsgButtons::Ok,
               MsgIcon::Exclamation);
    }
}
