// The wire of a registry's test interface: HL7 segments, acknowledgements and
// the SOAP envelope, each read back as the other end would; endpoints, the Z34
// query and its answers, HTTP answers, and both connections against servers on loopback.
#include "Suite.h"
#include "registry/Acknowledgement.h"
#include "registry/Hl7Message.h"
#include "registry/HttpAnswer.h"
#include "registry/ImmunizationQuery.h"
#include "registry/RegistryConnection.h"
#include "registry/Mllp.h"
#include "registry/RegistryFault.h"
#include "registry/SoapEnvelope.h"

#include <QProcess>
#include <QSslKey>
#include <QSslServer>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

using Kind = RegistryFault::Kind;

// What the server does with one request.
enum class Act { Answer, Silence, HangUp, AnswerAndClose };
struct Reply { Act act = Act::Answer; QByteArray bytes; int status = 200; };

// A registry that takes every message in: an ACK naming the control ID, inside SOAP for the web service.
QByteArray ackOf(const QByteArray& hl7)
{
    const QByteArray control = hl7.split('\r').value(0).split('|').value(9);
    return "MSH|^~\\&|SIM|SIM|||20261207||ACK^V04^ACK|A" + control + "|T|2.5.1\rMSA|AA|" + control + "\r";
}
Reply accept(const QByteArray& request)
{
    if (request.startsWith("MSH")) return {Act::Answer, ackOf(request)};
    const auto soap = readSoapRequest(request);
    const bool test = soap->operation == SoapRequest::Operation::ConnectivityTest;
    return {Act::Answer, writeSoapResponse(soap->operation, test ? soap->echoBack : ackOf(soap->hl7Message.toUtf8()))};
}

// A server on 127.0.0.1 answering MLLP frames, or HTTP/1.1 requests with a
// Content-Length body, by a script; over TLS when given a configuration.
struct LoopbackRegistry {
    bool http;
    std::unique_ptr<QTcpServer> server;
    std::function<Reply(const QByteArray&)> script = accept;
    int connections = 0;
    QList<QByteArray> requests, heads;
    QHash<QTcpSocket*, QByteArray> pending;

    explicit LoopbackRegistry(bool overHttp, const std::optional<QSslConfiguration>& tls = {})
        : http(overHttp), server(tls ? new QSslServer : new QTcpServer)
    {
        if (tls) static_cast<QSslServer*>(server.get())->setSslConfiguration(*tls);
        QObject::connect(server.get(), &QTcpServer::pendingConnectionAvailable, [this] {
            while (QTcpSocket* socket = server->nextPendingConnection()) {
                ++connections;
                QObject::connect(socket, &QIODevice::readyRead, socket, [this, socket] { serve(socket); });
            }
        });
        server->listen(QHostAddress::LocalHost);
    }
    QString at(const QString& form) const { return form.arg(server->serverPort()); }

    void serve(QTcpSocket* socket)
    {
        QByteArray& bytes = pending[socket];
        bytes += socket->readAll();
        while (const auto request = take(bytes)) {
            requests << *request;
            const Reply reply = script(*request);
            const bool close = reply.act == Act::AnswerAndClose;
            const QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " Answer\r\n"
                                    + (close ? "Connection: close\r\n" : "") + "Content-Length: "
                                    + QByteArray::number(reply.bytes.size()) + "\r\n\r\n";
            if (reply.act == Act::Answer || close) socket->write(http ? head + reply.bytes : mllpFrame(reply.bytes));
            if (reply.act == Act::HangUp || close) socket->disconnectFromHost();
        }
    }
    std::optional<QByteArray> take(QByteArray& bytes)
    {
        const qsizetype end = bytes.indexOf(http ? "\r\n\r\n" : "\x1c");
        if (end < 0) return std::nullopt;
        if (!http) {
            const QByteArray message = bytes.mid(1, end - 1);
            bytes.remove(0, end + 2);
            return message;
        }
        const QByteArray head = bytes.left(end);
        const qsizetype at = head.toLower().indexOf("content-length:") + 15;
        const int length = head.mid(at).split('\r').value(0).trimmed().toInt();
        if (bytes.size() < end + 4 + length) return std::nullopt;
        heads << head;
        const QByteArray body = bytes.mid(end + 4, length);
        bytes.remove(0, end + 4 + length);
        return body;
    }
};

// Line ends of every kind, an escape, a repetition.
const QByteArray kMixedVxu = "MSH|^~\\&|MARROWICK|HCH|||20261207+0000||VXU^V04^VXU_V04|CTRL001|T|2.5.1\r"
                        "PID|1||123^^^HCH^MR~R9^^^IIS^SR||O\\S\\NEIL^ANN^B^^^^L|SMITH^JO^^^^^M|20200101|F\n"
                        "RXA|0|1|20200301||110^DTaP^CVX\r\n"
                        "RXA|0|1|20200401||49^Hib^CVX\r";
// Where a value sits (HL7 numbers, from 1) and what is read there.
struct Field { QString segment; int field, component, repetition; QString expected; };
// An answer to a VXU, and what it says.
struct Ack { QByteArray answer; QString code; bool rejected; QString words; };
const QByteArray kVxu = "MSH|^~\\&|MARROWICK|CLINICA|||20261207||VXU^V04^VXU_V04|C001|T|2.5.1\rPID|1||123^^^A^MR\r";
const QByteArray kVxu2 = "MSH|^~\\&|MARROWICK|CLINICA|||20261207||VXU^V04^VXU_V04|C002|T|2.5.1\rPID|1||124^^^A^MR\r";
const QString kPassword = QStringLiteral("s3cret-pass");

ConnectionSettings settingsFor(const QString& endpoint, int timeoutMs = 5000)
{
    return {*RegistryEndpoint::parse(endpoint), {"tester", kPassword, "FAC1"}, {}, timeoutMs};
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

// A hand-written answer: segments joined as HL7 ends them.
QByteArray message(const QStringList& segments) { return (segments.join(u'\r') + u'\r').toUtf8(); }
const QString kRsp = "MSH|^~\\&|IIS|IIS|MARROWICK|FAC1|20261207||RSP^K11^RSP_K11|R1|T|2.5.1|||NE|NE|||||%1^CDCPHINVS";
const QString kAck = "MSH|^~\\&|IIS|IIS|||20261207||ACK^Q11^ACK|R2|T|2.5.1";
const QString kAnna = "PID|1||123^^^CLINICA^MR~9001^^^IIS^SR||Smith&&^Anna^B^Jr^^^L|Jones^Mary^^^^^M|20200105|F";
const QString kBen = "PID|2||9002^^^IIS^SR~77^^^CLINICB^MR||Smith^Ben^^^^^L||20190220|M";
const QString kMother = "NK1|1|Smith^Mary^Q^^^^L|MTH^Mother^HL70063";
const QString kHepB = "RXA|0|1|20200301||08^HepB^CVX|999|||||||||||MSD^Merck^MVX";
const QString kDtap = "RXA|0|1|20200401120000||20^DTaP^CVX|999|||||||||||SKB^GSK^MVX";
const QString kFlagObx = "OBX|1|CE|PDFLAG^Potential duplicate^L|1|Y";

// The second message meets a fault: the server's act (none: nothing listens) and what the client tells.
struct Fault { QString endpoint; std::optional<Act> act; int status; QByteArray body; Kind kind; QString words; };
// A TLS connection: caFile CERT is the server's own; keyFile (the client's) KEY is the server's own, which it then
// asks for; words empty: accepted.
struct Trust { QString endpoint, caFile, keyFile, words; };

} // namespace

Q_DECLARE_METATYPE(Field)
Q_DECLARE_METATYPE(Ack)
Q_DECLARE_METATYPE(Fault)
Q_DECLARE_METATYPE(Trust)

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
    void fieldsAreReadByHl7Numbers_data()
    {
        QTest::addColumn<Field>("row");
        QTest::newRow("MSH-1 is the separator") << Field{"MSH", 1, 1, 1, "|"};
        QTest::newRow("MSH-2 is not split") << Field{"MSH", 2, 1, 1, "^~\\&"};
        QTest::newRow("MSH-4") << Field{"MSH", 4, 1, 1, "HCH"};
        QTest::newRow("MSH-9.2") << Field{"MSH", 9, 2, 1, "V04"};
        QTest::newRow("second repetition") << Field{"PID", 3, 5, 2, "SR"};
        QTest::newRow("escape undone") << Field{"PID", 5, 1, 1, "O^NEIL"};
        QTest::newRow("past the last field") << Field{"PID", 40, 1, 1, ""};
        QTest::newRow("past the last component") << Field{"PID", 7, 3, 1, ""};
        QTest::newRow("no such segment") << Field{"NK1", 2, 1, 1, ""};
    }
    void fieldsAreReadByHl7Numbers()
    {
        QFETCH(Field, row);
        const Hl7Message message = Hl7Message::parse(kMixedVxu);
        QCOMPARE(message.value(row.segment, row.field, row.component, row.repetition), row.expected);
    }

    void messagesSplitOnEveryLineEnd()
    {
        const Hl7Message m = Hl7Message::parse(kMixedVxu);
        QCOMPARE(m.segments().size(), 4);
        QCOMPARE(m.all(QStringLiteral("RXA")).size(), 2);
        QCOMPARE(m.type(), QStringLiteral("VXU^V04"));
        QCOMPARE(Hl7Message::parse(kMixedVxu).first(QStringLiteral("PID")).repetitions(3), 2);
    }

    void escapesAreUndone_data()
    {
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("meant");
        QTest::newRow("all five") << "\\F\\\\S\\\\R\\\\E\\\\T\\" << "|^~\\&";
        QTest::newRow("unknown kept") << "a\\.br\\b" << "a\\.br\\b";
        QTest::newRow("lone backslash") << "a\\b" << "a\\b";
    }
    void escapesAreUndone()
    {
        QFETCH(QString, sent);
        QFETCH(QString, meant);
        QCOMPARE(hl7Unescape(sent), meant);
    }

    void controlIdIsReplacedInMshOnly()
    {
        const Hl7Message m = Hl7Message::parse(withControlId(kMixedVxu, QStringLiteral("NEW42")));
        QCOMPARE(m.controlId(), QStringLiteral("NEW42"));
        QCOMPARE(m.value(QStringLiteral("MSH"), 11), QStringLiteral("T"));
        QCOMPARE(m.segments().size(), 4);
    }

    void acknowledgementsSayWhetherTheRecordWasTaken_data()
    {
        QTest::addColumn<Ack>("row");
        const QByteArray msh = "MSH|^~\\&|IIS||||x||ACK^V04^ACK|9|T|2.5.1\r";
        QTest::newRow("accepted") << Ack{msh + "MSA|AA|1\r", "AA", false, ""};
        QTest::newRow("warning only") << Ack{msh + "MSA|AE|1\rERR||PID^1^5|102^Data type error^HL70357|W\r", "AE",
                                             false, "W: Data type error"};
        QTest::newRow("error") << Ack{msh + "MSA|AE|1\rERR||||E||||Birth date in the future\r", "AE", true,
                                      "E: Birth date in the future"};
        QTest::newRow("refused") << Ack{msh + "MSA|AR|1\r", "AR", true, ""};
        QTest::newRow("original mode") << Ack{msh + "MSA|CR|1\r", "AR", true, ""};
    }
    void acknowledgementsSayWhetherTheRecordWasTaken()
    {
        QFETCH(Ack, row);
        const Acknowledgement ack = Acknowledgement::read(row.answer);
        QCOMPARE(ack.code, row.code);
        QCOMPARE(ack.rejected(), row.rejected);
        QCOMPARE(ack.errorText(), row.words);
    }

    void anAnswerWithoutMsaIsAProtocolFault()
    {
        try {
            Acknowledgement::read(QByteArray("MSH|^~\\&|IIS\r"));
            QFAIL("no fault");
        } catch (const RegistryFault& fault) {
            QCOMPARE(fault.kind(), RegistryFault::Kind::Protocol);
        }
    }

    void writtenAcknowledgementsReadBack()
    {
        const QList<AckError> errors{{QStringLiteral("E"), QStringLiteral("Rejected | by rule")}};
        const Acknowledgement ack = Acknowledgement::read(
            writeAcknowledgement(Hl7Message::parse(kMixedVxu), QStringLiteral("AR"), errors, QStringLiteral("A1")));
        QCOMPARE(ack.controlId, QStringLiteral("CTRL001"));
        QCOMPARE(ack.errorText(), QStringLiteral("E: Rejected | by rule"));
        QVERIFY(ack.rejected());
    }

    void soapRequestsReadBack()
    {
        SoapRequest sent;
        sent.username = QStringLiteral("u<&>");
        sent.password = QStringLiteral("p\"w");
        sent.facilityId = QStringLiteral("F1");
        sent.hl7Message = QString::fromUtf8(kMixedVxu);
        const auto read = readSoapRequest(writeSoapRequest(sent));
        QVERIFY(read);
        QCOMPARE(read->operation, SoapRequest::Operation::SubmitSingleMessage);
        QCOMPARE(read->password, sent.password);
        QCOMPARE(read->hl7Message, sent.hl7Message); // carriage returns survive the XML
        SoapRequest test{SoapRequest::Operation::ConnectivityTest, QStringLiteral("ping"), {}, {}, {}, {}};
        QCOMPARE(readSoapRequest(writeSoapRequest(test))->echoBack, QStringLiteral("ping"));
    }

    void answersFromOtherServersAreRead()
    {
        // Another prefix, no declaration, whitespace: a server's own style.
        const QByteArray xml = "<S:Envelope xmlns:S=\"http://www.w3.org/2003/05/soap-envelope\">\n <S:Body>\n"
                               "  <ns2:submitSingleMessageResponse xmlns:ns2=\"urn:cdc:iisb:2011\">\n"
                               "   <ns2:return>MSH|^~\\&amp;|IIS&#xD;MSA|AA|1&#xD;</ns2:return>\n"
                               "  </ns2:submitSingleMessageResponse>\n </S:Body>\n</S:Envelope>";
        const auto read = readSoapResponse(xml);
        QVERIFY(read && !read->fault);
        QCOMPARE(Acknowledgement::read(read->returnText.toUtf8()).code, QStringLiteral("AA"));
        QCOMPARE(readSoapResponse(writeSoapResponse(SoapRequest::Operation::ConnectivityTest, "po\rng"))->returnText,
                 QStringLiteral("po\rng"));
    }

    void garbageIsNotAnAnswer_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("html") << QByteArray("<html><body>502 Bad Gateway</body></html>");
        QTest::newRow("truncated") << QByteArray("<S:Envelope xmlns:S=\"http://www.w3.org/2003/05/soap-envelope\">"
                                                 "<S:Body><x:submitSingleMessageResponse xmlns:x=\"urn:cdc:iisb:2011\">"
                                                 "<x:return>MSH");
        QTest::newRow("other element") << QByteArray("<S:Envelope xmlns:S=\"http://www.w3.org/2003/05/soap-envelope\">"
                                                     "<S:Body><x:hello xmlns:x=\"urn:x\"/></S:Body></S:Envelope>");
    }
    void garbageIsNotAnAnswer()
    {
        QFETCH(QByteArray, xml);
        QString problem;
        QVERIFY(!readSoapResponse(xml, &problem));
        QVERIFY(!problem.isEmpty());
        QVERIFY(!readSoapRequest(xml, &problem));
    }
    void initTestCase()
    {
        // A self-signed certificate for 127.0.0.1, made fresh for the run.
        if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty()) return;
        QProcess openssl;
        openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key(), "-out", cert(),
                                  "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
        QVERIFY(openssl.waitForFinished(60000));
        QCOMPARE(openssl.exitCode(), 0);
        m_openssl = true;
    }

    void endpoints_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("read"); // transport, TLS and port; or a word of the problem
        QTest::newRow("https") << "https://iis.example.org/ws/cdc" << "soap tls 443";
        QTest::newRow("http") << " HTTP://127.0.0.1/iis " << "soap plain 80";
        QTest::newRow("mllp") << "mllp://127.0.0.1:2575" << "mllp plain 2575";
        QTest::newRow("mllps") << "mllps://iis.example.org:6661/" << "mllp tls 6661";
        QTest::newRow("mllp without port") << "mllp://127.0.0.1" << "port";
        QTest::newRow("mllp with a path") << "mllp://127.0.0.1:2575/hl7" << "path";
        QTest::newRow("port out of range") << "mllp://127.0.0.1:70000" << "address";
        QTest::newRow("other scheme") << "ftp://iis.example.org/x" << "scheme";
        QTest::newRow("no host") << "https:///ws" << "host";
        QTest::newRow("password in it") << "https://tester:s3cret-pass@iis.example.org/ws" << "MARROWICK_PASSWORD";
    }
    void endpoints()
    {
        QFETCH(QString, text);
        QFETCH(QString, read);
        QString problem;
        const auto e = RegistryEndpoint::parse(text, &problem);
        const bool soap = e && e->transport == RegistryEndpoint::Transport::Soap;
        QCOMPARE(e ? QStringLiteral("%1 %2 %3").arg(soap ? "soap" : "mllp", e->tls ? "tls" : "plain").arg(e->port())
                   : problem.contains(read) ? read : problem,
                 read);
        QVERIFY(!problem.contains(kPassword));
    }

    void flagFields_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("read"); // segment, code, field, value and text() again; empty: refused
        QTest::newRow("field value") << "OBX-5=PD" << "OBX||5|PD|OBX-5=PD";
        QTest::newRow("observation code") << " obx[PDFLAG]-5=Y " << "OBX|PDFLAG|5|Y|OBX[PDFLAG]-5=Y";
        QTest::newRow("another segment") << "PID-30=Y" << "PID||30|Y|PID-30=Y";
        QTest::newRow("code outside OBX") << "PID[X]-30=Y" << "";
        QTest::newRow("field zero") << "OBX-0=Y" << "";
        QTest::newRow("no value") << "OBX-5=" << "";
    }
    void flagFields()
    {
        QFETCH(QString, text);
        QFETCH(QString, read);
        QString problem;
        const auto f = FlagField::parse(text, &problem);
        const QStringList parts = f ? QStringList{f->segment, f->observationCode, QString::number(f->field),
                                                  f->flaggedValue, f->text()}
                                    : QStringList();
        QCOMPARE(parts.join(u'|'), read);
        QCOMPARE(problem.isEmpty(), f.has_value());
    }

    void queryAnswers_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("flag");
        QTest::addColumn<QString>("read"); // kind: client IDs (* flagged) with their doses; or the error's words
        const QString z32 = kRsp.arg("Z32") + "\rMSA|AA|Q1\rQAK|Q1|OK";
        const QString z31 = kRsp.arg("Z31") + "\rMSA|AA|Q1\rQAK|Q1|OK";
        const QString z33 = kRsp.arg("Z33");
        const QString err = "ERR||QPD^1^3|101^Required field missing^HL70357|E||||Record number missing";
        auto row = [](const char* name, const QStringList& segments, const QString& flag, const QString& read) {
            QTest::newRow(name) << message(segments) << flag << read;
        };
        row("one client", {z32, kAnna, kMother, kHepB, kDtap}, "", "One: 9001/2");
        row("flag by observation", {z32, kAnna, kHepB, "OBX|1|CE|pdflag||y"}, "OBX[PDFLAG]-5=Y", "One: 9001*/1");
        row("flag of another code", {z32, kAnna, "OBX|1|CE|30963-3^Funding^LN|1|Y"}, "OBX[PDFLAG]-5=Y", "One: 9001/0");
        row("flag by field value", {z32, kAnna + QString(22, u'|') + "Y"}, "PID-30=Y", "One: 9001*/0");
        row("candidates", {z31, kAnna, kHepB, kBen, kDtap, kHepB, kFlagObx}, "OBX-5=Y", "Several: 9001/1 9002*/2");
        row("no registry number", {z32, "PID|1||123^^^CLINICA^MR||Smith^Anna"}, "", "One: /0");
        row("not found", {z33, "MSA|AA|Q1", "QAK|Q1|NF"}, "", "NotFound: ");
        row("query refused", {z33, "MSA|AE|Q1", err, "QAK|Q1|AE"}, "", "Error: Record number missing");
        row("too many", {z33, "MSA|AA|Q1", "QAK|Q1|TM"}, "", "Error: TM");
        row("plain ACK refusal", {kAck, "MSA|AR|Q1", err}, "", "Error: Record number missing");
        row("query acknowledged", {kAck, "MSA|AA|Q1"}, "", "Protocol");
        row("not HL7", {"<html>Service unavailable</html>"}, "", "Protocol");
    }
    void queryAnswers()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, flag);
        QFETCH(QString, read);
        static const QStringList kinds{"One", "Several", "NotFound", "Error"};
        QString got = QStringLiteral("Protocol");
        const auto fault = faultOf([&] {
            const QueryAnswer a = QueryAnswer::read(answer, flag.isEmpty() ? std::nullopt : FlagField::parse(flag));
            QStringList clients;
            for (const RegistryClient& c : a.clients)
                clients << QStringLiteral("%1%2/%3").arg(c.clientId, c.flagged ? "*" : "").arg(c.doses.size());
            const QString words = read.section(": ", 1); // the error's, when one is expected
            const bool error = a.kind == QueryAnswer::Kind::Error;
            got = kinds.value(int(a.kind)) + ": "
                  + (!error ? clients.join(u' ') : a.errorText.contains(words) ? words : a.errorText);
        });
        QCOMPARE(got, read);
        QCOMPARE(fault ? int(fault->kind()) : -1, read == "Protocol" ? int(Kind::Protocol) : -1);
    }

    // What a client of a Z32 answer holds, from its PID, NK1 and RXA.
    void clientFields()
    {
        const QueryAnswer a = QueryAnswer::read(message({kRsp.arg("Z32"), "QAK|Q1|OK", kAnna, kMother, kDtap}), {});
        const RegistryClient& c = a.clients.value(0);
        const RegistryClient::Dose dose = c.doses.value(0);
        QCOMPARE(QStringList({a.profile, a.status, c.last, c.first, c.middle, c.suffix, c.dob, c.sex, c.momMaiden,
                              c.momLast, c.momFirst, c.momMiddle, dose.cvx, dose.date, dose.mvx}),
                 QStringList({"Z32", "OK", "Smith", "Anna", "B", "Jr", "20200105", "F", "Jones", "Smith", "Mary", "Q",
                              "20", "20200401", "SKB"}));
    }

    // The query read back: each field where a registry looks for it, escaped where it must be.
    void queryFields()
    {
        QueryPerson p{"A-17", "CLINICA", "O^Neil|Jr", "Ann&Lee", "", "", "Jones", "Mary", "20200105", "F", "1 Main St",
                      "Salem", "OR", "97301", "5035550123", "Y", "2"};
        const Hl7Message q = Hl7Message::parse(writeQuery(p, "Q042", "FAC1"));
        const QStringList read{q.type(), q.value("MSH", 4), q.controlId(), q.value("MSH", 21), q.value("QPD", 1),
                               q.value("QPD", 2), q.value("QPD", 3), q.value("QPD", 3, 4), q.value("QPD", 4),
                               q.value("QPD", 4, 2), q.value("QPD", 5), q.value("QPD", 6), q.value("QPD", 8, 5),
                               q.value("QPD", 9, 6), q.value("QPD", 9, 7), q.value("QPD", 11)};
        QCOMPARE(read, QStringList({"QBP^Q11", "FAC1", "Q042", "Z34", "Z34", "Q042", "A-17", "CLINICA", "O^Neil|Jr",
                                    "Ann&Lee", "Jones", "20200105", "97301", "503", "5550123", "2"}));
    }

    // Answers as they arrive: whole, in part, chunked, ended by the close, or not HTTP at all.
    void httpAnswers_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<QString>("read"); // status, body, keep-alive, and what is left; or Protocol
        const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n";
        const QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
        const QByteArray closing = "HTTP/1.1 500 Fault\r\nConnection: close\r\n\r\nhello";
        QTest::newRow("length") << head + "hello" << false << "200 hello keep ";
        QTest::newRow("length, short") << head + "hel" << false << "none";
        QTest::newRow("two answers") << head + "hello" + head << false << "200 hello keep " + QString::fromLatin1(head);
        QTest::newRow("chunked") << chunked + "3\r\nhel\r\n2;x=y\r\nlo\r\n0\r\nX-Sum: 1\r\n\r\n" << false
                                 << "200 hello keep ";
        QTest::newRow("chunked, short") << chunked + "5\r\nhello\r\n" << false << "none";
        QTest::newRow("ended by close") << closing << true << "500 hello close ";
        QTest::newRow("continue first") << "HTTP/1.1 100 Continue\r\n\r\n" + head + "hello" << false
                                        << "200 hello keep ";
        QTest::newRow("HL7") << QByteArray("MSH|^~\\&|IIS\r\r\n\r\n") << false << "Protocol";
        QTest::newRow("bad chunk") << chunked + "zz\r\n" << false << "Protocol";
        QTest::newRow("endless head") << QByteArray(70 * 1024, 'x') << false << "Protocol";
    }
    void httpAnswers()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, closed);
        QFETCH(QString, read);
        QString got = QStringLiteral("Protocol");
        faultOf([&] {
            const auto a = HttpAnswer::take(bytes, closed);
            got = a ? QStringLiteral("%1 %2 %3 ").arg(a->status).arg(a->body, a->keepAlive ? "keep" : "close") + bytes
                    : QStringLiteral("none");
        });
        QCOMPARE(got, read);
    }

    // Each message answered once, over one connection while the server keeps it open.
    void exchanges_data()
    {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<int>("act");
        QTest::addColumn<int>("connections");
        QTest::newRow("mllp") << "mllp://127.0.0.1:%1" << int(Act::Answer) << 1;
        QTest::newRow("soap") << "http://127.0.0.1:%1/iis" << int(Act::Answer) << 1;
        QTest::newRow("soap, closed after each") << "http://127.0.0.1:%1/iis" << int(Act::AnswerAndClose) << 3;
    }
    void exchanges()
    {
        QFETCH(QString, endpoint);
        QFETCH(int, act);
        QFETCH(int, connections);
        const bool http = endpoint.startsWith("http");
        LoopbackRegistry server(http);
        server.script = [&](const QByteArray& r) { return Reply{Act(act), accept(r).bytes}; };
        const auto connection = openConnection(settingsFor(server.at(endpoint)));
        QCOMPARE(connection->test(), http ? "Marrowick" : server.at("connected to 127.0.0.1:%1"));
        QCOMPARE(connection->exchange(kVxu), ackOf(kVxu));
        QCOMPARE(connection->exchange(kVxu2), ackOf(kVxu2));
        QCOMPARE(server.connections, connections);
        QCOMPARE(server.requests.size(), http ? 3 : 2); // the web service's test is a request too
        if (!http) return;
        const auto request = readSoapRequest(server.requests.value(1));
        QCOMPARE(QStringList({request->username, request->password, request->facilityId, request->hl7Message}),
                 QStringList({"tester", kPassword, "FAC1", QString::fromUtf8(kVxu)}));
        const QString head = QString::fromLatin1(server.heads.value(1));
        QVERIFY2(head.startsWith(server.at("POST /iis HTTP/1.1\r\nHost: 127.0.0.1:%1\r\n")), qPrintable(head));
        QVERIFY2(head.contains("action=\"urn:cdc:iisb:2011:submitSingleMessage\""), qPrintable(head));
        QVERIFY2(server.heads.value(0).contains("action=\"urn:cdc:iisb:2011:connectivityTest\""), server.heads[0]);
    }

    // The second message meets a fault: its kind and words, the message sent
    // once, and (for transport faults) the next call connecting again.
    void faults_data()
    {
        QTest::addColumn<Fault>("row");
        const QString mllp = "mllp://127.0.0.1:%1", soap = "http://127.0.0.1:%1/iis";
        const QByteArray security = writeSoapFault({SoapFault::Kind::Security, "10", "Bad credentials"});
        const QByteArray tooLarge = writeSoapFault({SoapFault::Kind::MessageTooLarge, "", "Over 64 kB"});
        QTest::newRow("mllp, hangs up") << Fault{mllp, Act::HangUp, 0, {}, Kind::Transport, "closed the"};
        QTest::newRow("mllp, refused") << Fault{mllp, std::nullopt, 0, {}, Kind::Transport, "127.0.0.1:"};
        QTest::newRow("soap, hangs up") << Fault{soap, Act::HangUp, 0, {}, Kind::Transport, "closed the"};
        QTest::newRow("soap, silent") << Fault{soap, Act::Silence, 0, {}, Kind::Transport, "no answer"};
        QTest::newRow("security fault") << Fault{soap, Act::Answer, 500, security, Kind::Soap,
                                                 "SecurityFault: Bad credentials"};
        QTest::newRow("fault with 200") << Fault{soap, Act::Answer, 200, tooLarge, Kind::Soap,
                                                 "MessageTooLargeFault: Over 64 kB"};
        QTest::newRow("not found") << Fault{soap, Act::Answer, 404, "<a/>", Kind::Protocol, "HTTP 404"};
        QTest::newRow("not SOAP") << Fault{soap, Act::Answer, 200, "<a/>", Kind::Protocol, "not a SOAP"};
    }
    void faults()
    {
        QFETCH(Fault, row);
        auto server = std::make_unique<LoopbackRegistry>(row.endpoint.startsWith("http"));
        const auto connection = openConnection(settingsFor(server->at(row.endpoint), 300));
        if (!row.act) server.reset(); // its port is closed now
        int calls = 0;
        if (server)
            server->script = [&](const QByteArray& r) {
                return ++calls == 2 ? Reply{*row.act, row.body, row.status} : accept(r);
            };
        if (server) QCOMPARE(connection->exchange(kVxu), ackOf(kVxu));
        const auto fault = faultOf([&] { connection->exchange(kVxu2); });
        QVERIFY(fault);
        QCOMPARE(fault->kind(), row.kind);
        QVERIFY2(fault->message().contains(row.words), fault->what());
        QVERIFY(!fault->message().contains(kPassword));
        if (!server) return;
        QCOMPARE(server->requests.size(), 2); // a hang-up is not answered by sending again
        if (row.kind == Kind::Transport) QCOMPARE(connection->exchange(kVxu2), ackOf(kVxu2));
    }

    // A certificate that the system does not trust is refused, over either
    // transport, unless the CA file names it; a bad CA or key file stops as early.
    void tlsTrust_data()
    {
        QTest::addColumn<Trust>("row");
        const QString noPem = MARROWICK_SOURCE_DIR "/CMakeLists.txt";
        for (const QString e : {"mllps://127.0.0.1:%1", "https://127.0.0.1:%1/iis"}) {
            const QByteArray name = e.left(e.indexOf(u':')).toLatin1();
            QTest::addRow("%s, system authorities", name.data()) << Trust{e, "", "", "was refused"};
            QTest::addRow("%s, CA file names it", name.data()) << Trust{e, "CERT", "", ""};
            QTest::addRow("%s, CA file missing", name.data()) << Trust{e, "/nonexistent.pem", "", "cannot be read"};
            QTest::addRow("%s, CA file no PEM", name.data()) << Trust{e, noPem, "", "no PEM certificate"};
            QTest::addRow("%s, client certificate", name.data()) << Trust{e, "CERT", "KEY", ""};
            QTest::addRow("%s, key file no key", name.data()) << Trust{e, "CERT", noPem, "no unencrypted"};
        }
    }
    void tlsTrust()
    {
        if (!m_openssl) QSKIP("the openssl command is missing");
        QFETCH(Trust, row);
        LoopbackRegistry server(row.endpoint.startsWith("https"), serverTls(!row.keyFile.isEmpty()));
        ConnectionSettings settings = settingsFor(server.at(row.endpoint));
        settings.tls = {row.caFile == "CERT" ? cert() : row.caFile, row.keyFile.isEmpty() ? "" : cert(),
                        row.keyFile == "KEY" ? key() : row.keyFile};
        QByteArray answer;
        const auto fault = faultOf([&] { answer = openConnection(settings)->exchange(kVxu); });
        QCOMPARE(answer, row.words.isEmpty() ? ackOf(kVxu) : QByteArray());
        QCOMPARE(fault ? int(fault->kind()) : -1, row.words.isEmpty() ? -1 : int(Kind::Tls));
        QVERIFY2(!fault || fault->message().contains(row.words), fault ? fault->what() : "");
    }
};

QTEST_GUILESS_MAIN(TestRegistryWire)
#include "test_registry_wire.moc"
