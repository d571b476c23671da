// The wire of a registry's test interface: endpoints, the Z34 query and its
// answers, and the MLLP and SOAP connections against servers on loopback.
#include "Suite.h"
#include "registry/Hl7Message.h"
#include "registry/HttpAnswer.h"
#include "registry/ImmunizationQuery.h"
#include "registry/Mllp.h"
#include "registry/RegistryConnection.h"
#include "registry/RegistryFault.h"
#include "registry/SoapEnvelope.h"

#include <QPointer>
#include <QProcess>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <functional>

namespace {

using Kind = RegistryFault::Kind;

// What a script does with one request: answers it, says nothing, hangs up, or
// answers and then closes (saying so, in HTTP).
struct Reply {
    enum Action { Answer, Silence, HangUp, AnswerAndClose } action = Answer;
    QByteArray bytes;
    int status = 200; // HTTP only
};

// A server on 127.0.0.1 answering MLLP frames, or HTTP/1.1 requests with a
// Content-Length body, by a script; over TLS when given a configuration.
class Loopback {
public:
    enum class Wire { Mllp, Http };
    Loopback(Wire wire, const std::optional<QSslConfiguration>& tls = {}) : m_wire(wire)
    {
        m_server = tls ? new QSslServer : new QTcpServer;
        if (tls) static_cast<QSslServer*>(m_server.get())->setSslConfiguration(*tls);
        QObject::connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, [this] { accept(); });
        QVERIFY(m_server->listen(QHostAddress::LocalHost));
    }
    ~Loopback() { delete m_server.get(); }
    quint16 port() const { return m_server->serverPort(); }

    std::function<Reply(const QByteArray& body)> script;
    int connections = 0;
    QList<QByteArray> requests, headers;

private:
    void accept()
    {
        while (QTcpSocket* socket = m_server->nextPendingConnection()) {
            ++connections;
            auto pending = std::make_shared<QByteArray>();
            QObject::connect(socket, &QIODevice::readyRead, socket, [this, socket, pending] {
                *pending += socket->readAll();
                while (auto request = take(*pending)) respond(socket, *request);
            });
            QObject::connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
        }
    }
    std::optional<QByteArray> take(QByteArray& pending)
    {
        if (m_wire == Wire::Mllp) {
            MllpBuffer buffer;
            buffer.append(pending);
            const auto message = buffer.next();
            if (message) pending = pending.mid(pending.indexOf('\x1c') + 2);
            return message;
        }
        const qsizetype end = pending.indexOf("\r\n\r\n");
        if (end < 0) return std::nullopt;
        const QByteArray head = pending.left(end);
        const qsizetype at = head.toLower().indexOf("content-length:");
        const int length = at < 0 ? 0 : head.mid(at + 15, head.indexOf('\r', at) - at - 15).trimmed().toInt();
        if (pending.size() < end + 4 + length) return std::nullopt;
        headers << head;
        const QByteArray body = pending.mid(end + 4, length);
        pending.remove(0, end + 4 + length);
        return body;
    }
    void respond(QTcpSocket* socket, const QByteArray& request)
    {
        requests << request;
        const Reply reply = script(request);
        const bool close = reply.action == Reply::AnswerAndClose;
        const QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " Answer\r\n"
                                + "Content-Type: application/soap+xml; charset=utf-8\r\n"
                                + (close ? "Connection: close\r\n" : "") + "Content-Length: "
                                + QByteArray::number(reply.bytes.size()) + "\r\n\r\n";
        if (reply.action == Reply::Answer || close)
            socket->write(m_wire == Wire::Mllp ? mllpFrame(reply.bytes) : head + reply.bytes);
        if (reply.action == Reply::HangUp || close) socket->disconnectFromHost();
    }

    Wire m_wire;
    QPointer<QTcpServer> m_server;
};

// A registry's acknowledgement of an HL7 message, naming its control ID.
QByteArray ackOf(const QByteArray& message)
{
    const QByteArray control = message.split('\r').value(0).split('|').value(9);
    return "MSH|^~\\&|SIM|SIM|||20261207||ACK^V04^ACK|A" + control + "|T|2.5.1\rMSA|AA|" + control + "\r";
}
Reply acknowledge(const QByteArray& message) { return {Reply::Answer, ackOf(message)}; }
Reply soapAcknowledge(const QByteArray& body)
{
    const auto request = readSoapRequest(body);
    const bool test = request->operation == SoapRequest::Operation::ConnectivityTest;
    const QString answer = test ? request->echoBack : QString::fromUtf8(ackOf(request->hl7Message.toUtf8()));
    return {Reply::Answer, writeSoapResponse(request->operation, answer)};
}

const QByteArray kVxu = "MSH|^~\\&|MARROWICK|CLINICA|||20261207||VXU^V04^VXU_V04|C001|T|2.5.1\rPID|1||123^^^A^MR\r";
const QByteArray kVxu2 = "MSH|^~\\&|MARROWICK|CLINICA|||20261207||VXU^V04^VXU_V04|C002|T|2.5.1\rPID|1||124^^^A^MR\r";

ConnectionSettings settingsFor(const QString& endpoint, int timeoutMs = 5000)
{
    ConnectionSettings settings;
    settings.endpoint = *RegistryEndpoint::parse(endpoint);
    settings.credentials = {QStringLiteral("tester"), QStringLiteral("s3cret-pass"), QStringLiteral("FAC1")};
    settings.timeoutMs = timeoutMs;
    return settings;
}

// The fault a call throws; nullopt when it throws none.
std::optional<RegistryFault> faultOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const RegistryFault& fault) {
        return fault;
    }
    return std::nullopt;
}

// The pieces of a hand-written answer: segments joined as HL7 ends them.
QByteArray message(const QStringList& segments) { return (segments.join(u'\r') + u'\r').toUtf8(); }
const QString kRsp = "MSH|^~\\&|IIS|IIS|MARROWICK|FAC1|20261207||RSP^K11^RSP_K11|R1|T|2.5.1|||NE|NE|||||%1^CDCPHINVS";
const QString kAnna = "PID|1||123^^^CLINICA^MR~9001^^^IIS^SR||Smith&&^Anna^B^Jr^^^L|Jones^Mary^^^^^M|20200105|F";
const QString kBen = "PID|2||9002^^^IIS^SR~77^^^CLINICB^MR||Smith^Ben^^^^^L||20190220|M";
const QString kMother = "NK1|1|Smith^Mary^Q^^^^L|MTH^Mother^HL70063";
const QString kHepB = "RXA|0|1|20200301||08^HepB^CVX|999|||||||||||MSD^Merck^MVX";
const QString kDtap = "RXA|0|1|20200401120000||20^DTaP^CVX|999|||||||||||SKB^GSK^MVX";
const QString kFlagObx = "OBX|1|CE|PDFLAG^Potential duplicate^L|1|Y";

} // namespace

class TestRegistryWire : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    bool m_openssl = false;
    QString cert() const { return m_dir.filePath(QStringLiteral("cert.pem")); }
    QString key() const { return m_dir.filePath(QStringLiteral("key.pem")); }
    // The server's side; with clientCertificates, it accepts only clients holding its own certificate.
    QSslConfiguration serverTls(bool clientCertificates) const
    {
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(QSslCertificate::fromPath(cert()).value(0));
        QFile file(key());
        file.open(QIODevice::ReadOnly);
        config.setPrivateKey(QSslKey(file.readAll(), QSsl::Rsa));
        config.setPeerVerifyMode(clientCertificates ? QSslSocket::VerifyPeer : QSslSocket::VerifyNone);
        config.addCaCertificates(cert());
        return config;
    }

private slots:
    void initTestCase()
    {
        // A self-signed certificate for 127.0.0.1, made fresh for the run.
        if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty()) return;
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"), {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key(),
                                                  "-out", cert(), "-days", "1", "-subj", "/CN=127.0.0.1", "-addext",
                                                  "subjectAltName=IP:127.0.0.1"});
        QVERIFY(openssl.waitForFinished(60000));
        QCOMPARE(openssl.exitCode(), 0);
        m_openssl = true;
    }

    void endpoints_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("soap");
        QTest::addColumn<bool>("tls");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("cause"); // a word of the problem
        QTest::newRow("https, default port") << "https://iis.example.org/ws/cdc" << true << true << true << 443 << "";
        QTest::newRow("http with a port") << "http://127.0.0.1:8080/iis" << true << true << false << 8080 << "";
        QTest::newRow("http, default port") << "http://127.0.0.1/iis" << true << true << false << 80 << "";
        QTest::newRow("scheme in capitals") << " HTTPS://IIS.example.org:8443/x " << true << true << true << 8443 << "";
        QTest::newRow("mllp") << "mllp://127.0.0.1:2575" << true << false << false << 2575 << "";
        QTest::newRow("mllps") << "mllps://iis.example.org:6661" << true << false << true << 6661 << "";
        QTest::newRow("mllp without port") << "mllp://127.0.0.1" << false << false << false << 0 << "port";
        QTest::newRow("mllp with a path") << "mllp://127.0.0.1:2575/hl7" << false << false << false << 0 << "path";
        QTest::newRow("port out of range") << "mllp://127.0.0.1:70000" << false << false << false << 0 << "address";
        QTest::newRow("other scheme") << "ftp://iis.example.org/x" << false << false << false << 0 << "scheme";
        QTest::newRow("host and port only") << "iis.example.org:2575" << false << false << false << 0 << "scheme";
        QTest::newRow("bare host") << "iis.example.org" << false << false << false << 0 << "address";
        QTest::newRow("no host") << "https:///ws" << false << false << false << 0 << "host";
        QTest::newRow("empty") << "  " << false << false << false << 0 << "empty";
        QTest::newRow("password in the address") << "https://tester:s3cret-pass@iis.example.org/ws" << false << false
                                                 << false << 0 << "MARROWICK_PASSWORD";
    }
    void endpoints()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(QString, cause);
        QString problem;
        const auto endpoint = RegistryEndpoint::parse(text, &problem);
        QCOMPARE(endpoint.has_value(), valid);
        QVERIFY2(problem.contains(cause), qPrintable(problem));
        QVERIFY(!problem.contains(QStringLiteral("s3cret")));
        if (!valid) return;
        QFETCH(bool, soap);
        QFETCH(bool, tls);
        QFETCH(int, port);
        QCOMPARE(endpoint->transport == RegistryEndpoint::Transport::Soap, soap);
        QCOMPARE(endpoint->tls, tls);
        QCOMPARE(endpoint->port(), port);
    }

    void flagFields_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("segment"); // empty: refused
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("written"); // text() of what was read
        QTest::newRow("field value") << "OBX-5=PD" << "OBX" << "" << 5 << "PD" << "OBX-5=PD";
        QTest::newRow("observation code") << "OBX[PDFLAG]-5=Y" << "OBX" << "PDFLAG" << 5 << "Y" << "OBX[PDFLAG]-5=Y";
        QTest::newRow("lower case") << " obx[PDFLAG]-5=Y " << "OBX" << "PDFLAG" << 5 << "Y" << "OBX[PDFLAG]-5=Y";
        QTest::newRow("another segment") << "PID-30=Y" << "PID" << "" << 30 << "Y" << "PID-30=Y";
        QTest::newRow("code outside OBX") << "PID[X]-30=Y" << "" << "" << 0 << "" << "";
        QTest::newRow("field zero") << "OBX-0=Y" << "" << "" << 0 << "" << "";
        QTest::newRow("no value") << "OBX-5=" << "" << "" << 0 << "" << "";
        QTest::newRow("no dash") << "OBX5=PD" << "" << "" << 0 << "" << "";
        QTest::newRow("empty code") << "OBX[]-5=Y" << "" << "" << 0 << "" << "";
        QTest::newRow("blank code") << "OBX[ ]-5=Y" << "" << "" << 0 << "" << "";
        QTest::newRow("two-letter segment") << "PD-5=Y" << "" << "" << 0 << "" << "";
    }
    void flagFields()
    {
        QFETCH(QString, text);
        QFETCH(QString, segment);
        QString problem;
        const auto flag = FlagField::parse(text, &problem);
        QCOMPARE(flag.has_value(), !segment.isEmpty());
        QCOMPARE(problem.isEmpty(), flag.has_value());
        if (!flag) return;
        QFETCH(QString, code);
        QFETCH(int, field);
        QFETCH(QString, value);
        QFETCH(QString, written);
        QCOMPARE(flag->segment, segment);
        QCOMPARE(flag->observationCode, code);
        QCOMPARE(flag->field, field);
        QCOMPARE(flag->flaggedValue, value);
        QCOMPARE(flag->text(), written);
    }

    void queryAnswers_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("flag");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("clients"); // their IDs, and * for a flagged one
        QTest::addColumn<QString>("doses");   // per client
        QTest::addColumn<QString>("error");   // a piece of the error text
        using K = QueryAnswer::Kind;
        const QString ok = "MSA|AA|Q1\rQAK|Q1|OK|Z34^Request Immunization History^CDCPHINVS";
        const QString z32 = kRsp.arg("Z32") + '\r' + ok;
        const QString z31 = kRsp.arg("Z31") + '\r' + ok;
        auto row = [](const char* name, const QStringList& segments, const QString& flag, K kind,
                      const QString& clients, const QString& doses, const QString& error) {
            QTest::newRow(name) << message(segments) << flag << int(kind) << clients << doses << error;
        };
        row("one client", {z32, kAnna, kMother, kHepB, kDtap}, "", K::One, "9001", "2", "");
        row("flag by observation", {z32, kAnna, kHepB, kFlagObx}, "OBX[PDFLAG]-5=Y", K::One, "9001*", "1", "");
        row("flag in lower case", {z32, kAnna, kHepB, "OBX|1|CE|pdflag||y"}, "OBX[PDFLAG]-5=Y", K::One, "9001*", "1",
            "");
        row("flag of another code", {z32, kAnna, kHepB, "OBX|1|CE|30963-3^Funding^LN|1|Y"}, "OBX[PDFLAG]-5=Y", K::One,
            "9001", "1", "");
        row("flag named, not set", {z32, kAnna, kHepB}, "OBX-5=PD", K::One, "9001", "1", "");
        row("flag set, not named", {z32, kAnna, kHepB, kFlagObx}, "", K::One, "9001", "1", "");
        row("flag by field value", {z32, kAnna + QString(22, u'|') + "Y"}, "PID-30=Y", K::One, "9001*", "0", "");
        row("candidates", {z31, kAnna, kBen, kFlagObx}, "OBX[PDFLAG]-5=Y", K::Several, "9001,9002*", "0,0", "");
        row("one candidate", {z31, kBen}, "", K::Several, "9002", "0", "");
        row("no registry number", {z32, "PID|1||123^^^CLINICA^MR||Smith^Anna", kHepB}, "", K::One, "", "1", "");
        row("doses split by client", {z31, kAnna, kHepB, kBen, kDtap, kHepB}, "", K::Several, "9001,9002", "1,2", "");
        row("not found", {kRsp.arg("Z33"), "MSA|AA|Q1", "QAK|Q1|NF"}, "", K::NotFound, "", "", "");
        row("query refused", {kRsp.arg("Z33"), "MSA|AE|Q1",
            "ERR||QPD^1^3|101^Required field missing^HL70357|E||||Record number missing", "QAK|Q1|AE"}, "", K::Error,
            "", "", "Record number missing");
        row("query status AR", {kRsp.arg("Z33"), "MSA|AA|Q1", "QAK|Q1|AR"}, "", K::Error, "", "", "AR");
        row("too many", {kRsp.arg("Z33"), "MSA|AA|Q1", "QAK|Q1|TM"}, "", K::Error, "", "", "TM");
        row("plain ACK refusal", {"MSH|^~\\&|IIS|IIS|||20261207||ACK^Q11^ACK|R2|T|2.5.1", "MSA|AR|Q1",
            "ERR||MSH^1^21|200^Unsupported message type^HL70357|E||||Profile not supported"}, "", K::Error, "", "",
            "Profile not supported");
        row("refusal without words", {"MSH|^~\\&|IIS|IIS|||20261207||ACK^Q11^ACK|R2|T|2.5.1", "MSA|AE|Q1"}, "",
            K::Error, "", "", "AE");
    }
    void queryAnswers()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, flag);
        QFETCH(int, kind);
        QFETCH(QString, clients);
        QFETCH(QString, doses);
        QFETCH(QString, error);
        const QueryAnswer read = QueryAnswer::read(answer, flag.isEmpty() ? std::nullopt : FlagField::parse(flag));
        QCOMPARE(int(read.kind), kind);
        QStringList ids, counts;
        for (const RegistryClient& client : read.clients) {
            ids << client.clientId + (client.flagged ? "*" : "");
            counts << QString::number(client.doses.size());
        }
        QCOMPARE(ids.join(','), clients);
        QCOMPARE(counts.join(','), doses);
        QVERIFY2(read.errorText.contains(error), qPrintable(read.errorText));
        QCOMPARE(read.errorText.isEmpty(), error.isEmpty());
    }

    // What a client of a Z32 answer holds, from its PID, NK1 and RXA.
    void clientFields()
    {
        const QueryAnswer read =
            QueryAnswer::read(message({kRsp.arg("Z32"), "MSA|AA|Q1", "QAK|Q1|OK", kAnna, kMother, kHepB, kDtap}), {});
        QCOMPARE(read.profile, "Z32");
        QCOMPARE(read.status, "OK");
        const RegistryClient& anna = read.clients.value(0);
        QCOMPARE(anna.last, "Smith");
        QCOMPARE(anna.first, "Anna");
        QCOMPARE(anna.middle, "B");
        QCOMPARE(anna.suffix, "Jr");
        QCOMPARE(anna.dob, "20200105");
        QCOMPARE(anna.sex, "F");
        QCOMPARE(anna.momMaiden, "Jones");
        QCOMPARE(anna.momLast + '/' + anna.momFirst + '/' + anna.momMiddle, "Smith/Mary/Q");
        QCOMPARE(anna.doses.value(1).cvx, "20");
        QCOMPARE(anna.doses.value(1).date, "20200401");
        QCOMPARE(anna.doses.value(1).mvx, "SKB");
    }

    void answersThatAreNoAnswer_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("not HL7") << QByteArray("<html>Service unavailable</html>");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("another message") << message({"MSH|^~\\&|IIS|IIS|||20261207||VXU^V04^VXU_V04|R3|T|2.5.1"});
        QTest::newRow("query acknowledged")
            << message({"MSH|^~\\&|IIS|IIS|||20261207||ACK^Q11^ACK|R2|T|2.5.1", "MSA|AA|Q1"});
    }
    void answersThatAreNoAnswer()
    {
        QFETCH(QByteArray, answer);
        const auto fault = faultOf([&] { QueryAnswer::read(answer, std::nullopt); });
        QVERIFY(fault);
        QCOMPARE(fault->kind(), Kind::Protocol);
    }

    // The query read back: each field where a registry looks for it, escaped where it must be.
    void queryFields_data()
    {
        QTest::addColumn<QString>("segment");
        QTest::addColumn<int>("field");
        QTest::addColumn<int>("component");
        QTest::addColumn<QString>("value");
        QTest::newRow("type") << "MSH" << 9 << 2 << "Q11";
        QTest::newRow("sending facility") << "MSH" << 4 << 1 << "FAC1";
        QTest::newRow("control ID") << "MSH" << 10 << 1 << "Q042";
        QTest::newRow("profile") << "MSH" << 21 << 1 << "Z34";
        QTest::newRow("query name") << "QPD" << 1 << 1 << "Z34";
        QTest::newRow("query tag") << "QPD" << 2 << 1 << "Q042";
        QTest::newRow("record number") << "QPD" << 3 << 1 << "A-17";
        QTest::newRow("authority") << "QPD" << 3 << 4 << "CLINICA";
        QTest::newRow("identifier type") << "QPD" << 3 << 5 << "MR";
        QTest::newRow("last name, escaped") << "QPD" << 4 << 1 << "O^Neil|Jr";
        QTest::newRow("first name") << "QPD" << 4 << 2 << "Ann&Lee";
        QTest::newRow("mother's maiden") << "QPD" << 5 << 1 << "Jones";
        QTest::newRow("birth date") << "QPD" << 6 << 1 << "20200105";
        QTest::newRow("sex") << "QPD" << 7 << 1 << "F";
        QTest::newRow("city") << "QPD" << 8 << 3 << "Salem";
        QTest::newRow("zip") << "QPD" << 8 << 5 << "97301";
        QTest::newRow("area code") << "QPD" << 9 << 6 << "503";
        QTest::newRow("local number") << "QPD" << 9 << 7 << "5550123";
        QTest::newRow("multiple birth") << "QPD" << 10 << 1 << "Y";
        QTest::newRow("birth order") << "QPD" << 11 << 1 << "2";
        QTest::newRow("quantity limit") << "RCP" << 2 << 1 << "20";
    }
    void queryFields()
    {
        QFETCH(QString, segment);
        QFETCH(int, field);
        QFETCH(int, component);
        QFETCH(QString, value);
        QueryPerson person;
        person.recordNumber = "A-17";
        person.authority = "CLINICA";
        person.last = "O^Neil|Jr";
        person.first = "Ann&Lee";
        person.momMaiden = "Jones";
        person.dob = "20200105";
        person.sex = "F";
        person.street = "1 Main St";
        person.city = "Salem";
        person.state = "OR";
        person.zip = "97301";
        person.phone = "5035550123";
        person.multipleBirth = "Y";
        person.birthOrder = "2";
        const Hl7Message query = Hl7Message::parse(writeQuery(person, "Q042", "FAC1"));
        QCOMPARE(query.value(segment, field, component), value);
    }

    // Answers as they arrive: whole, in part, chunked, ended by the close.
    void httpAnswers_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<int>("status"); // 0: not complete yet
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("keepAlive");
        QTest::addColumn<QByteArray>("left"); // what stays for the next answer
        const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n";
        QTest::newRow("length") << head + "hello" << false << 200 << QByteArray("hello") << true << QByteArray();
        QTest::newRow("length, short") << head + "hel" << false << 0 << QByteArray() << true << head + "hel";
        QTest::newRow("head, short") << QByteArray("HTTP/1.1 200 OK\r\nContent-") << false << 0 << QByteArray() << true
                                     << QByteArray("HTTP/1.1 200 OK\r\nContent-");
        QTest::newRow("two answers") << head + "hello" + head << false << 200 << QByteArray("hello") << true << head;
        QTest::newRow("header names in any case")
            << QByteArray("HTTP/1.1 500 Server Error\r\ncontent-LENGTH: 2\r\n\r\nab") << false << 500
            << QByteArray("ab") << true << QByteArray();
        const QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
        QTest::newRow("chunked") << chunked + "3\r\nhel\r\n2;x=y\r\nlo\r\n0\r\n\r\n" << false << 200
                                 << QByteArray("hello") << true << QByteArray();
        QTest::newRow("chunked, trailer") << chunked + "5\r\nhello\r\n0\r\nX-Sum: 1\r\n\r\n" << false << 200
                                          << QByteArray("hello") << true << QByteArray();
        QTest::newRow("chunked, short") << chunked + "5\r\nhello\r\n" << false << 0 << QByteArray() << true
                                        << chunked + "5\r\nhello\r\n";
        const QByteArray open = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nhello";
        QTest::newRow("ended by close, open") << open << false << 0 << QByteArray() << true << open;
        QTest::newRow("ended by close") << open << true << 200 << QByteArray("hello") << false << QByteArray();
        QTest::newRow("connection close")
            << QByteArray("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 0\r\n\r\n") << false << 200
            << QByteArray() << false << QByteArray();
        QTest::newRow("HTTP/1.0") << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n") << false << 200
                                  << QByteArray() << false << QByteArray();
        QTest::newRow("continue first") << "HTTP/1.1 100 Continue\r\n\r\n" + head + "hello" << false << 200
                                        << QByteArray("hello") << true << QByteArray();
    }
    void httpAnswers()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, closed);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, keepAlive);
        QFETCH(QByteArray, left);
        const auto answer = HttpAnswer::take(bytes, closed);
        QCOMPARE(answer ? answer->status : 0, status);
        QCOMPARE(answer ? answer->body : QByteArray(), body);
        QCOMPARE(answer ? answer->keepAlive : true, keepAlive);
        QCOMPARE(bytes, left);
    }

    void bytesThatAreNoHttp_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("HL7") << QByteArray("MSH|^~\\&|IIS\r\r\n\r\n");
        QTest::newRow("no status") << QByteArray("HTTP/1.1 OK\r\n\r\n");
        QTest::newRow("bad length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: lots\r\n\r\n");
        QTest::newRow("bad chunk") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n");
        QTest::newRow("endless head") << QByteArray(70 * 1024, 'x');
    }
    void bytesThatAreNoHttp()
    {
        QFETCH(QByteArray, bytes);
        const auto fault = faultOf([&] { HttpAnswer::take(bytes, false); });
        QVERIFY(fault);
        QCOMPARE(fault->kind(), Kind::Protocol);
    }

    void mllpExchangesOverOneConnection()
    {
        Loopback server(Loopback::Wire::Mllp);
        server.script = acknowledge;
        const auto connection = openConnection(settingsFor(QStringLiteral("mllp://127.0.0.1:%1").arg(server.port())));
        QCOMPARE(connection->test(), QStringLiteral("connected to 127.0.0.1:%1").arg(server.port()));
        QCOMPARE(connection->exchange(kVxu), ackOf(kVxu));
        QCOMPARE(connection->exchange(kVxu2), ackOf(kVxu2));
        QCOMPARE(server.requests, QList<QByteArray>({kVxu, kVxu2}));
        QCOMPARE(server.connections, 1);
    }

    // A web service that closes the connection after each answer, saying so: every message is answered once.
    void soapServerClosingAfterEachAnswer()
    {
        Loopback server(Loopback::Wire::Http);
        server.script = [](const QByteArray& body) {
            return Reply{Reply::AnswerAndClose, soapAcknowledge(body).bytes};
        };
        const auto connection =
            openConnection(settingsFor(QStringLiteral("http://127.0.0.1:%1/iis").arg(server.port())));
        QCOMPARE(connection->exchange(kVxu), ackOf(kVxu));
        QCOMPARE(connection->exchange(kVxu2), ackOf(kVxu2));
        QCOMPARE(server.requests.size(), 2);
        QCOMPARE(server.connections, 2);
    }

    // A registry that hangs up or stays silent: a transport fault, and the
    // next message goes over a new connection.
    void mllpTransportFaults_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("words");
        QTest::newRow("hangs up") << int(Reply::HangUp) << "closed the connection";
        QTest::newRow("silent") << int(Reply::Silence) << "no answer";
    }
    void mllpTransportFaults()
    {
        QFETCH(int, action);
        QFETCH(QString, words);
        Loopback server(Loopback::Wire::Mllp);
        int calls = 0;
        server.script = [&](const QByteArray& request) {
            return ++calls == 2 ? Reply{Reply::Action(action), {}} : acknowledge(request);
        };
        const auto connection =
            openConnection(settingsFor(QStringLiteral("mllp://127.0.0.1:%1").arg(server.port()), 500));
        QCOMPARE(connection->exchange(kVxu), ackOf(kVxu));
        const auto fault = faultOf([&] { connection->exchange(kVxu2); });
        QVERIFY(fault);
        QCOMPARE(fault->kind(), Kind::Transport);
        QVERIFY2(fault->message().contains(words), fault->what());
        QCOMPARE(connection->exchange(kVxu2), ackOf(kVxu2));
        QCOMPARE(server.connections, 2);
        QCOMPARE(server.requests, QList<QByteArray>({kVxu, kVxu2, kVxu2})); // once per call, never by itself
    }

    void refusedConnections_data()
    {
        QTest::addColumn<QString>("endpoint");
        QTest::newRow("mllp") << "mllp://127.0.0.1:%1";
        QTest::newRow("soap") << "http://127.0.0.1:%1/iis";
    }
    void refusedConnections()
    {
        QFETCH(QString, endpoint);
        auto server = std::make_unique<Loopback>(Loopback::Wire::Mllp);
        const quint16 port = server->port();
        server.reset(); // nothing listens there now
        const auto connection = openConnection(settingsFor(endpoint.arg(port)));
        const auto fault = faultOf([&] { connection->exchange(kVxu); });
        QVERIFY(fault);
        QCOMPARE(fault->kind(), Kind::Transport);
    }

    // A certificate that the system does not trust is refused, over either
    // transport, unless the CA file names it; a bad CA file stops as early.
    void tlsTrust_data()
    {
        QTest::addColumn<int>("wire");
        QTest::addColumn<QString>("caFile"); // CERT: the server's own
        QTest::addColumn<QString>("keyFile"); // the client's; KEY: the server's own, which it then asks for
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("words");
        for (const int wire : {int(Loopback::Wire::Mllp), int(Loopback::Wire::Http)}) {
            const char* name = wire == int(Loopback::Wire::Mllp) ? "mllps" : "https";
            const QString noPem = MARROWICK_SOURCE_DIR "/CMakeLists.txt";
            QTest::addRow("%s, system authorities only", name) << wire << "" << "" << false << "refused";
            QTest::addRow("%s, CA file names it", name) << wire << "CERT" << "" << true << "";
            QTest::addRow("%s, CA file missing", name) << wire << "/nonexistent/ca.pem" << "" << false
                                                       << "cannot be read";
            QTest::addRow("%s, CA file without certificate", name) << wire << noPem << "" << false
                                                                   << "no PEM certificate";
            QTest::addRow("%s, client certificate", name) << wire << "CERT" << "KEY" << true << "";
            QTest::addRow("%s, key file without a key", name) << wire << "CERT" << noPem << false << "no unencrypted";
        }
    }
    void tlsTrust()
    {
        if (!m_openssl) QSKIP("the openssl command is missing");
        QFETCH(int, wire);
        QFETCH(QString, caFile);
        QFETCH(QString, keyFile);
        QFETCH(bool, accepted);
        QFETCH(QString, words);
        const bool mllp = wire == int(Loopback::Wire::Mllp);
        Loopback server(Loopback::Wire(wire), serverTls(!keyFile.isEmpty()));
        server.script = mllp ? acknowledge : soapAcknowledge;
        ConnectionSettings settings = settingsFor(
            QString(mllp ? "mllps://127.0.0.1:%1" : "https://127.0.0.1:%1/iis").arg(server.port()));
        settings.tls.caFile = caFile == "CERT" ? cert() : caFile;
        settings.tls.clientCertFile = keyFile.isEmpty() ? QString() : cert();
        settings.tls.clientKeyFile = keyFile == "KEY" ? key() : keyFile;
        QByteArray answer;
        const auto fault = faultOf([&] { answer = openConnection(settings)->exchange(kVxu); });
        QCOMPARE(answer, accepted ? ackOf(kVxu) : QByteArray());
        QCOMPARE(fault.has_value(), !accepted);
        if (accepted) return;
        QCOMPARE(fault->kind(), Kind::Tls);
        QVERIFY2(fault->message().contains(words), fault->what());
    }

    void soapExchangesOverOneConnection()
    {
        Loopback server(Loopback::Wire::Http);
        server.script = soapAcknowledge;
        const auto connection =
            openConnection(settingsFor(QStringLiteral("http://127.0.0.1:%1/iis").arg(server.port())));
        QCOMPARE(connection->test(), "Marrowick");
        QCOMPARE(connection->exchange(kVxu), ackOf(kVxu));
        QCOMPARE(connection->exchange(kVxu2), ackOf(kVxu2));
        QCOMPARE(server.connections, 1);
        const QByteArray host = "\r\nHost: 127.0.0.1:" + QByteArray::number(server.port()) + "\r\n";
        QVERIFY2(server.headers.value(1).startsWith("POST /iis HTTP/1.1\r\n"), server.headers.value(1).constData());
        QVERIFY2(server.headers.value(1).contains(host), server.headers.value(1).constData());
        QVERIFY2(server.headers.value(0).contains("action=\"urn:cdc:iisb:2011:connectivityTest\""),
                 server.headers.value(0).constData());
        QVERIFY2(server.headers.value(1).contains("action=\"urn:cdc:iisb:2011:submitSingleMessage\""),
                 server.headers.value(1).constData());
        const auto request = readSoapRequest(server.requests.value(1));
        QVERIFY(request);
        QCOMPARE(request->username + '/' + request->password + '/' + request->facilityId, "tester/s3cret-pass/FAC1");
        QCOMPARE(request->hl7Message.toUtf8(), kVxu);
    }

    // What the web service answers instead of an acknowledgement.
    void soapFaults_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("words");
        const QByteArray security = writeSoapFault({SoapFault::Kind::Security, "10", "Bad credentials"});
        const QByteArray tooLarge = writeSoapFault({SoapFault::Kind::MessageTooLarge, "", "Over 64 kB"});
        const QByteArray ack = writeSoapResponse(SoapRequest::Operation::SubmitSingleMessage, "MSH|^~\\&|x");
        QTest::newRow("security fault") << int(Reply::Answer) << 500 << security << int(Kind::Soap)
                                        << "SecurityFault: Bad credentials";
        QTest::newRow("fault with 200") << int(Reply::Answer) << 200 << tooLarge << int(Kind::Soap)
                                        << "MessageTooLargeFault: Over 64 kB";
        QTest::newRow("not found") << int(Reply::Answer) << 404 << QByteArray("<html/>") << int(Kind::Protocol)
                                   << "404";
        QTest::newRow("answer with 500") << int(Reply::Answer) << 500 << ack << int(Kind::Protocol) << "500";
        QTest::newRow("not SOAP") << int(Reply::Answer) << 200 << QByteArray("<html/>") << int(Kind::Protocol)
                                  << "not a SOAP answer";
        QTest::newRow("hangs up") << int(Reply::HangUp) << 0 << QByteArray() << int(Kind::Transport) << "127.0.0.1";
        QTest::newRow("silent") << int(Reply::Silence) << 0 << QByteArray() << int(Kind::Transport) << "no answer";
    }
    void soapFaults()
    {
        QFETCH(int, action);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, kind);
        QFETCH(QString, words);
        Loopback server(Loopback::Wire::Http);
        server.script = [&](const QByteArray&) { return Reply{Reply::Action(action), body, status}; };
        const auto connection =
            openConnection(settingsFor(QStringLiteral("http://127.0.0.1:%1/iis").arg(server.port()), 500));
        const auto fault = faultOf([&] { connection->exchange(kVxu); });
        QVERIFY(fault);
        QCOMPARE(int(fault->kind()), kind);
        QVERIFY2(fault->message().contains(words), fault->what());
        QVERIFY(!fault->message().contains(QStringLiteral("s3cret")));
        QCOMPARE(server.requests.size(), 1); // a hang-up is not answered by sending again
    }
};

QTEST_GUILESS_MAIN(TestRegistryWire)
#include "test_registry_wire.moc"
