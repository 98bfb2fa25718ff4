#include "platform/appkit/session_hand_over.h"

#include <unistd.h>

#include <QApplication>
#include <QByteArray>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QStringList>
#include <QStyle>
#include <QUrl>
#include <QVariantMap>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <future>
#include <utility>

#include "platform/appkit/file_name_conversion.h"
#include "platform/foundation/file_path.h"

namespace trellwick {
namespace {

const QString kApplicationInterface = QStringLiteral("org.freedesktop.Application");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kWindowsInterface = QStringLiteral("org.trellwick.Trellwick.Windows");
// The moment, on the system's monotonic clock that every process of the machine reads alike, after
// which the start that sent the files has stopped waiting and opens them itself.
const QString kDeadlineKey = QStringLiteral("org.trellwick.Trellwick.deadline");

// How long a later start waits for the running process to answer.
constexpr std::chrono::milliseconds kAnswerTime{1000};
// A call answered so close to its deadline that the answer may arrive after it is refused instead, so
// that the files never open in both processes.
constexpr std::chrono::milliseconds kAnswerMargin{200};

const char kIntrospection[] =
    "  <interface name=\"org.freedesktop.Application\">\n"
    "    <method name=\"Activate\"><arg type=\"a{sv}\" name=\"platform_data\" direction=\"in\"/></method>\n"
    "    <method name=\"Open\"><arg type=\"as\" name=\"uris\" direction=\"in\"/>"
    "<arg type=\"a{sv}\" name=\"platform_data\" direction=\"in\"/></method>\n"
    "    <method name=\"ActivateAction\"><arg type=\"s\" name=\"action_name\" direction=\"in\"/>"
    "<arg type=\"av\" name=\"parameter\" direction=\"in\"/>"
    "<arg type=\"a{sv}\" name=\"platform_data\" direction=\"in\"/></method>\n"
    "  </interface>\n"
    "  <interface name=\"org.trellwick.Trellwick.Windows\">\n"
    "    <property name=\"Titles\" type=\"as\" access=\"read\"/>\n"
    "    <property name=\"LayoutDirection\" type=\"s\" access=\"read\"/>\n"
    "    <property name=\"Style\" type=\"s\" access=\"read\"/>\n"
    "  </interface>\n";

qint64 monotonicNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The object path that a D-Bus name spells: "org.trellwick.Trellwick" is /org/trellwick/Trellwick.
QString objectPath(const QString& name) {
  return QLatin1Char('/') + QString(name).replace(QLatin1Char('.'), QLatin1Char('/'));
}

// A file: URI of the bytes of `path`, absolute, so that a name that is not UTF-8 crosses the bus as it
// is (localFilePath reads it back).
QString fileUri(const std::string& path) {
  return QStringLiteral("file://") +
         QString::fromLatin1(QByteArray::fromStdString(absolutePath(path)).toPercentEncoding("/"));
}

QVariantMap windowProperties() {
  QStringList titles;
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->isVisible() && widget->windowHandle()) titles << widget->windowHandle()->title();
  titles.sort();
  return {
      {QStringLiteral("Titles"), titles},
      {QStringLiteral("LayoutDirection"), QGuiApplication::layoutDirection() == Qt::RightToLeft
                                              ? QStringLiteral("right-to-left")
                                              : QStringLiteral("left-to-right")},
      {QStringLiteral("Style"), QApplication::style() ? QApplication::style()->name() : QString()},
  };
}

// The object that the first process registers at the application's path.
class HandOverObject final : public QDBusVirtualObject {
 public:
  HandOverObject(SessionHandOver::Receiver receiver, SessionHandOver::QuitReceiver quit)
      : receiver_(std::move(receiver)), quit_(std::move(quit)) {}

  QString introspect(const QString&) const override { return QString::fromLatin1(kIntrospection); }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.type() != QDBusMessage::MethodCallMessage) return false;
    const QDBusMessage reply = answer(message, connection);
    if (reply.type() == QDBusMessage::InvalidMessage) return false;
    connection.send(reply);
    return true;
  }

 private:
  QDBusMessage answer(const QDBusMessage& message, const QDBusConnection& connection) {
    const QString& interface = message.interface();
    const QString& member = message.member();
    const QList<QVariant> arguments = message.arguments();
    if (!fromThisUser(message, connection))
      return message.createErrorReply(QDBusError::AccessDenied,
                                      QStringLiteral("Only the user's own session may ask."));
    if (interface == kPropertiesInterface) {
      if (arguments.value(0).toString() != kWindowsInterface)
        return message.createErrorReply(QDBusError::UnknownInterface, arguments.value(0).toString());
      const QVariantMap properties = windowProperties();
      if (member == QLatin1String("GetAll") && message.signature() == QLatin1String("s"))
        return message.createReply(properties);
      if (member == QLatin1String("Get") && message.signature() == QLatin1String("ss")) {
        const QString name = arguments.value(1).toString();
        if (!properties.contains(name)) return message.createErrorReply(QDBusError::UnknownProperty, name);
        return message.createReply(QVariant::fromValue(QDBusVariant(properties.value(name))));
      }
      if (member == QLatin1String("Set"))
        return message.createErrorReply(QDBusError::PropertyReadOnly, arguments.value(1).toString());
      return {};
    }
    if (interface != kApplicationInterface && !interface.isEmpty()) return {};
    std::vector<std::string> files;
    QVariantMap platformData;
    if (member == QLatin1String("Open") && message.signature() == QLatin1String("asa{sv}")) {
      for (const QString& uri : arguments.value(0).toStringList()) {
        const QUrl url(uri);
        if (!url.isLocalFile())
          return message.createErrorReply(QDBusError::InvalidArgs,
                                          QStringLiteral("Not a local file: ") + uri);
        files.push_back(localFilePath(url));
      }
      platformData = qdbus_cast<QVariantMap>(arguments.value(1));
    } else if (member == QLatin1String("Activate") && message.signature() == QLatin1String("a{sv}")) {
      platformData = qdbus_cast<QVariantMap>(arguments.value(0));
    } else if (member == QLatin1String("ActivateAction") &&
               message.signature() == QLatin1String("sava{sv}")) {
      if (arguments.value(0).toString() != QLatin1String("quit"))
        return message.createErrorReply(QDBusError::NotSupported, QStringLiteral("The one action is quit."));
      if (!quit_())
        return message.createErrorReply(QDBusError::Failed, QStringLiteral("The application is ending."));
      return message.createReply();
    } else {
      return {};
    }
    // A call that waited in the queue until its sender gave up has been opened by the sender itself.
    const QVariant deadline = platformData.value(kDeadlineKey);
    if (deadline.isValid() &&
        monotonicNow() > deadline.toLongLong() - std::chrono::nanoseconds(kAnswerMargin).count())
      return message.createErrorReply(QDBusError::TimedOut, QStringLiteral("Asked too late."));
    if (!receiver_(files))
      return message.createErrorReply(QDBusError::Failed, QStringLiteral("The application is ending."));
    return message.createReply();
  }

  // The session bus is the user's own, but one may be set up to take other users' connections.
  static bool fromThisUser(const QDBusMessage& message, const QDBusConnection& connection) {
    const QDBusReply<uint> uid = connection.interface()->serviceUid(message.service());
    return uid.isValid() && uid.value() == ::getuid();
  }

  SessionHandOver::Receiver receiver_;
  SessionHandOver::QuitReceiver quit_;
};

}  // namespace

struct SessionHandOver::Private {
  QString name;
  QString path;
  Receiver receiver;
  QuitReceiver quit;
  std::unique_ptr<HandOverObject> object;
  bool registered = false;
  std::future<Outcome> claiming;  // beginClaim's, until outcome takes its answer
  Outcome outcome = Outcome::kAlone;

  // Takes the name or hands `files` over, on any thread: QDBusConnection may be used from any.
  Outcome claim(const std::vector<std::string>& files);
};

SessionHandOver::SessionHandOver(std::string applicationId, Receiver receiver, QuitReceiver quit)
    : d_(std::make_unique<Private>()) {
  d_->name = QString::fromStdString(applicationId);
  d_->path = objectPath(d_->name);
  d_->receiver = std::move(receiver);
  d_->quit = std::move(quit);
}

SessionHandOver::~SessionHandOver() { release(); }

SessionHandOver::Outcome SessionHandOver::claim(const std::vector<std::string>& files) {
  beginClaim(files);
  return outcome();
}

void SessionHandOver::beginClaim(const std::vector<std::string>& files) {
  if (d_->claiming.valid() || d_->registered) return;
  // Made here, on the event loop's thread, where the bus then delivers the calls it is sent.
  d_->object = std::make_unique<HandOverObject>(d_->receiver, d_->quit);
  d_->claiming = std::async(std::launch::async, [d = d_.get(), files] { return d->claim(files); });
}

SessionHandOver::Outcome SessionHandOver::outcome() {
  if (d_->claiming.valid()) {
    d_->outcome = d_->claiming.get();
    if (d_->outcome != Outcome::kFirst) d_->object.reset();
  }
  return d_->outcome;
}

SessionHandOver::Outcome SessionHandOver::Private::claim(const std::vector<std::string>& files) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return Outcome::kAlone;
  // The object is there before the name is: a start that finds the name can be answered at once.
  if (bus.registerVirtualObject(path, object.get()) && bus.registerService(name)) {
    registered = true;
    return Outcome::kFirst;
  }
  bus.unregisterObject(path);

  QDBusMessage call;
  const QVariantMap platformData = {
      {kDeadlineKey,
       QVariant::fromValue(qint64(monotonicNow() + std::chrono::nanoseconds(kAnswerTime).count()))}};
  if (files.empty()) {
    call = QDBusMessage::createMethodCall(name, path, kApplicationInterface, QStringLiteral("Activate"));
    call << platformData;
  } else {
    QStringList uris;
    for (const std::string& file : files) uris << fileUri(file);
    call = QDBusMessage::createMethodCall(name, path, kApplicationInterface, QStringLiteral("Open"));
    call << uris << platformData;
  }
  const QDBusMessage reply = bus.call(call, QDBus::Block, static_cast<int>(kAnswerTime.count()));
  return reply.type() == QDBusMessage::ReplyMessage ? Outcome::kHandedOver : Outcome::kAlone;
}

void SessionHandOver::release() {
  outcome();  // a claim under way is finished first, so that the name it takes is given up too
  if (!d_->registered) return;
  d_->registered = false;
  QDBusConnection bus = QDBusConnection::sessionBus();
  bus.unregisterService(d_->name);
  bus.unregisterObject(d_->path);
  d_->object.reset();
}

}  // namespace trellwick
