#include "ui/app.h"

#include <QIcon>
#include <QMessageBox>
#include <QWidget>
#include <utility>

#include "ui/main_window.h"

namespace flyback {

QString ApplicationTitle(const QString& executable_path) {
  QString name = executable_path.mid(executable_path.lastIndexOf('/') + 1);
  name.truncate(name.indexOf('.') < 0 ? name.size() : name.indexOf('.'));
  if (name.isEmpty()) return name;
  return name.left(1) + name.mid(1).toLower();
}

QString ExceptionBoxText(const QString& message) {
  if (!message.isEmpty() && message.back().unicode() > u'.') return message + '.';
  return message;
}

void ShowException(std::exception_ptr failure) {
  QString message;
  try {
    std::rethrow_exception(std::move(failure));
  } catch (const std::exception& e) {
    message = QString::fromUtf8(e.what());
  } catch (...) {
  }
  const auto* app = qobject_cast<Application*>(QCoreApplication::instance());
  QMessageBox box(
      QMessageBox::Critical,
      app != nullptr ? app->title() : ApplicationTitle(QCoreApplication::applicationFilePath()),
      ExceptionBoxText(message), QMessageBox::Ok);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

void HandleException(std::exception_ptr failure) {
  try {
    std::rethrow_exception(std::move(failure));
  } catch (const EAbort&) {
  } catch (...) {
    ShowException(std::current_exception());
  }
}

void ApplyShowCommand(QWidget& window, ShowCommand command) {
  switch (command) {
    case ShowCommand::kNormal:
      window.show();
      break;
    case ShowCommand::kMinimizedNoActivate:
      window.setAttribute(Qt::WA_ShowWithoutActivating);
      window.showMinimized();
      break;
    case ShowCommand::kMaximized:
      window.showMaximized();
      break;
  }
}

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv), title_(ApplicationTitle(applicationFilePath())) {
  setWindowIcon(QIcon(":/flyback/flyback.png"));
  setDesktopFileName("org.flyback.flyback");
}

// Qt cannot carry an exception through its event loop, so one that escapes a handler stops
// here; the loop goes on with the next event.
bool Application::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    if (!starting_up_) {
      HandleException(std::current_exception());
    } else if (!start_up_failure_) {
      start_up_failure_ = std::current_exception();
    }
    return false;
  }
}

std::exception_ptr Application::EndStartUp() {
  starting_up_ = false;
  return std::exchange(start_up_failure_, nullptr);
}

int Run(ShowCommand command, const WindowFactory& create_window) {
  auto* app = qobject_cast<Application*>(QCoreApplication::instance());
  if (app != nullptr) app->BeginStartUp();
  try {
    const std::unique_ptr<QWidget> window = create_window();
    ApplyShowCommand(*window, command);
    if (app != nullptr) {
      if (const std::exception_ptr failure = app->EndStartUp()) std::rethrow_exception(failure);
    }
    QApplication::exec();
  } catch (...) {
    if (app != nullptr) app->EndStartUp();
    ShowException(std::current_exception());
  }
  return 0;
}

int Run(ShowCommand command) {
  return Run(command, [] { return std::make_unique<TForm1>(); });
}

}  // namespace flyback
