// The wire of a registry's test interface: endpoints, the Z34 query and its answers.
#include "Suite.h"
#include "registry/Hl7Message.h"
#include "registry/ImmunizationQuery.h"
#include "registry/RegistryEndpoint.h"
#include "registry/RegistryFault.h"

#include <functional>

namespace {

using Kind = RegistryFault::Kind;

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

private slots:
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

};

QTEST_GUILESS_MAIN(TestRegistryWire)
#include "test_registry_wire.moc"
