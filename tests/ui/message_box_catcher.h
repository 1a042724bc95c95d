#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <functional>

namespace flyback {

// Records every message box as it opens and presses its OK button from inside the box's own
// modal loop, so a test sees each box exactly once without waiting for it.
class MessageBoxCatcher : public QObject {
 public:
  struct Box {
    QString title;
    QString text;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    bool has_parent;
    Qt::WindowModality modality;
  };

  MessageBoxCatcher() { qApp->installEventFilter(this); }
  ~MessageBoxCatcher() override { qApp->removeEventFilter(this); }

  QList<Box> boxes;
  std::function<void()> on_open;  // runs while the box is open, to look at the window behind it

  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* box = qobject_cast<QMessageBox*>(watched);
    if (box == nullptr || event->type() != QEvent::Show) return false;
    boxes.append({box->windowTitle(), box->text(), box->icon(), box->standardButtons(),
                  box->parent() != nullptr, box->windowModality()});
    if (on_open) on_open();
    QMetaObject::invokeMethod(
        box, [box] { box->button(QMessageBox::Ok)->click(); }, Qt::QueuedConnection);
    return false;
  }
};

}  // namespace flyback
