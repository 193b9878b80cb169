#pragma once
// Zoom: one cell's whole value in a box of many lines, where line breaks and
// tabs are typed as they are, with its length against the column's maximum
// and a NULL box. OK (Ctrl+Enter) hands the value back to the grid, which
// takes it as typing; Cancel or Esc leaves the cell as it was. Bytes are
// shown and typed as hex, with a preview of a picture they hold, and can be
// loaded from a file or saved to one.

#include "ZoomRequest.h"

#include <QDialog>
#include <optional>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

class ZoomDialog : public QDialog {
    Q_OBJECT
public:
    ZoomDialog();
    // Shows the value modally; sets the request's answer on OK.
    void ask(ZoomRequest& request);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showLength();
    void showPicture(const QByteArray& bytes);
    void tryAccept();
    void loadFile();
    // The file's bytes as the box shows them; nothing when it could not be
    // read (said in a box), was past most bytes, or the user cancelled.
    std::optional<QString> readHex(const QString& path, qint64 most);
    void saveFile();
    // The bytes typed; nothing when the text is not hex.
    std::optional<QByteArray> typedBytes() const;
    CellValue typedValue() const;

    QPlainTextEdit* textBox;
    QLabel* lengthLabel;
    QLabel* pictureLabel;
    QPushButton* loadButton;
    QPushButton* saveButton;
    QCheckBox* nullBox;
    QPushButton* okButton;
    QPushButton* cancelButton;
    ZoomRequest* request_ = nullptr;
};
