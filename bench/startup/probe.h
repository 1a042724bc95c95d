#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QTimer>
#include <QWindow>
#include <cstdio>

// Watches a program start: prints "mapped" as soon as its first window is exposed on the
// screen, then, once the event loop has nothing left to do, its resident memory as "rss <kB>",
// and ends the program.
class StartupProbe : public QObject {
 public:
  StartupProbe() { QCoreApplication::instance()->installEventFilter(this); }

  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* window = qobject_cast<QWindow*>(watched);
    if (mapped_ || window == nullptr || event->type() != QEvent::Expose) return false;
    mapped_ = true;
    std::printf("mapped\n");
    std::fflush(stdout);
    // A zero timer fires once the queued work, the first paint included, is done.
    QTimer::singleShot(0, this, [window] {
      std::printf("rss %ld\n", ResidentKilobytes());
      std::fflush(stdout);
      window->close();
      QCoreApplication::quit();
    });
    return false;
  }

 private:
  static long ResidentKilobytes() {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
      if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').front().toLong();
    }
    return -1;
  }

  bool mapped_ = false;
};
