// The yardstick: a plain Qt program with as many widgets of the same kinds as the flyback
// window (4 panels, 62 labels, 30 edit boxes, 4 buttons) and Chinese captions, without a form,
// fonts or colours of its own.
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "bench/startup/probe.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  StartupProbe probe;
  QWidget window;
  window.setFixedSize(761, 641);
  window.setWindowTitle(QString::fromUtf8("反激式变压器设计  V1.2"));
  QFrame* panels[4];
  for (int p = 0; p < 4; ++p) {
    panels[p] = new QFrame(&window);
    panels[p]->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panels[p]->setGeometry((p % 2) * 392, 32 + (p / 2) * 320, 369, 300);
  }
  for (int i = 0; i < 62; ++i) {
    auto* label = new QLabel(QString::fromUtf8("输入最小交流电压："), panels[i % 4]);
    label->move(8 + (i / 32) * 200, 8 + (i % 32 / 4) * 32);
  }
  for (int i = 0; i < 30; ++i) {
    auto* box = new QLineEdit("0", panels[i % 4]);
    box->setGeometry(224, 16 + (i / 4) * 32, 81, 21);
  }
  for (int i = 0; i < 4; ++i) {
    auto* button = new QPushButton(QString::fromUtf8("计算"), &window);
    button->setGeometry(320 + i * 60, 0, 49, 25);
  }
  window.show();
  return QApplication::exec();
}
