#include "ZoomDialog.h"

#include "WindowLayout.h"

#include <QKeyEvent>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>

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
    layout->addWidget(textBox, 1);

    auto* row = new QHBoxLayout();
    nullBox = new QCheckBox(QStringLiteral("NULL"), this);
    nullBox->setObjectName(QStringLiteral("chkNull"));
    lengthLabel = new QLabel(this);
    lengthLabel->setObjectName(QStringLiteral("lblLength"));
    okButton = new QPushButton(QStringLiteral("OK"), this);
    okButton->setObjectName(QStringLiteral("cmdOK"));
    cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("cmdCancel"));
    // Return belongs to the text box: it types a line break.
    for (QPushButton* b : {okButton, cancelButton})
        b->setAutoDefault(false);
    row->addWidget(nullBox);
    row->addWidget(lengthLabel, 1);
    row->addWidget(okButton);
    row->addWidget(cancelButton);
    layout->addLayout(row);

    textBox->installEventFilter(this);
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(textBox, &QPlainTextEdit::textChanged, this, &ZoomDialog::showLength);
    connect(nullBox, &QCheckBox::toggled, this, [this](bool null) {
        textBox->setEnabled(!null);
        showLength();
    });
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
    textBox->setPlainText(request.value.text());
    textBox->document()->setModified(false);
    textBox->setReadOnly(request.readOnly);
    nullBox->setChecked(request.value.isNull());
    nullBox->setEnabled(!request.readOnly);
    okButton->setVisible(!request.readOnly);
    cancelButton->setText(request.readOnly ? QStringLiteral("Close") : QStringLiteral("Cancel"));
    showLength();
    PlaceOverActiveWindow(this);
    textBox->setFocus();
    if (exec() == QDialog::Accepted && !request.readOnly)
        request.answer = typedValue();
    request_ = nullptr;
}

CellValue ZoomDialog::typedValue() const
{
    if (nullBox->isChecked())
        return CellValue::Null();
    const CellValue& original = request_->value;
    if (!textBox->document()->isModified())
        return original.isNull() ? CellValue(QString()) : original;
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
    const qint64 length = request_ ? typedValue().text().size() : 0;
    const qint64 most = request_ ? request_->maxCharacters : 0;
    lengthLabel->setText(most > 0 ? QStringLiteral("%1 of %2").arg(QLocale().toString(length), QLocale().toString(most))
                                  : QStringLiteral("%1 characters").arg(QLocale().toString(length)));
}
