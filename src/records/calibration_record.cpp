#include "calibration_record.h"

#include "command_output.h"
#include "command_registry.h"
#include "exit_status.h"
#include "json_duplicate_keys.h"
#include "named_file.h"
#include "settings/file_content.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cmath>

namespace tarvik::cli {

RecordError::RecordError(const QString &message) : std::runtime_error(message.toStdString())
{
}

namespace {

const QString kDigestKey = QStringLiteral("digest");
const QString kDigestPrefix = QStringLiteral("sha256:");

// Times to the millisecond, always UTC ("Z"), so that records from any machine compare.
QString TimeText(const QDateTime &time)
{
    return time.isValid() ? time.toUTC().toString(Qt::ISODateWithMs) : QString();
}

QJsonValue ParametersValue(const std::optional<ScaleParameters> &parameters)
{
    if (!parameters)
        return QJsonValue::Null;
    return QJsonObject{{QStringLiteral("divisions"), parameters->divisions},
                       {QStringLiteral("scale_division_g"), parameters->scaleDivision},
                       {QStringLiteral("adc_zero"), parameters->adcZero},
                       {QStringLiteral("swing"), parameters->swing}};
}

template <typename T> QJsonValue OptionalValue(const std::optional<T> &value)
{
    return value ? QJsonValue(static_cast<qint64>(*value)) : QJsonValue(QJsonValue::Null);
}

QJsonObject ContentObject(const CalibrationRecord &record)
{
    QJsonArray readings;
    for (const RecordedReading &reading : record.readings) {
        readings.append(QJsonObject{
            {QStringLiteral("time"), TimeText(reading.time)},
            {QStringLiteral("step"), reading.step},
            {QStringLiteral("kind"), reading.weight ? QStringLiteral("weight") : QStringLiteral("adc")},
            {QStringLiteral("value"), static_cast<qint64>(reading.value)}});
    }
    QJsonArray table;
    for (const VerificationRow &row : record.table) {
        table.append(QJsonObject{{QStringLiteral("test"), row.test},
                                 {QStringLiteral("position"), OptionalValue(row.position)},
                                 {QStringLiteral("load_g"), static_cast<qint64>(row.load)},
                                 {QStringLiteral("indication_g"), static_cast<qint64>(row.indication)},
                                 {QStringLiteral("error_g"), row.error},
                                 {QStringLiteral("error_e"), row.errorE},
                                 {QStringLiteral("limit_e"), row.limitE},
                                 {QStringLiteral("pass"), row.pass}});
    }
    QJsonArray outcomes;
    for (const TestOutcome &outcome : record.outcomes) {
        outcomes.append(QJsonObject{{QStringLiteral("test"), outcome.test},
                                    {QStringLiteral("detail"), outcome.detail},
                                    {QStringLiteral("pass"), outcome.pass}});
    }
    return {
        {QStringLiteral("format"), QLatin1String(kRecordFormat)},
        {QStringLiteral("tool"), record.tool},
        {QStringLiteral("command"), record.command},
        {QStringLiteral("started"), TimeText(record.started)},
        {QStringLiteral("finished"), TimeText(record.finished)},
        {QStringLiteral("port"), record.port},
        {QStringLiteral("scale_id"), record.scaleId},
        {QStringLiteral("weights_id"), record.weightsId},
        {QStringLiteral("technician"), record.technician},
        {QStringLiteral("as_found"), ParametersValue(record.asFound)},
        {QStringLiteral("as_left"), ParametersValue(record.asLeft)},
        {QStringLiteral("zero"), OptionalValue(record.zero)},
        {QStringLiteral("swing"), OptionalValue(record.swing)},
        {QStringLiteral("readings"), readings},
        {QStringLiteral("class"), record.accuracyClass},
        {QStringLiteral("stage"), record.stage},
        {QStringLiteral("table"), table},
        {QStringLiteral("outcomes"), outcomes},
        {QStringLiteral("verdict"), record.verdict},
        {QStringLiteral("message"), record.message},
    };
}

// QJsonObject keeps its members sorted by name, so the compact text is canonical.
QString Digest(const QJsonObject &content)
{
    const QByteArray text = QJsonDocument(content).toJson(QJsonDocument::Compact);
    return kDigestPrefix +
           QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex());
}

// Reading a record back: every member must be there with its type, so a removed member is named
// rather than read as empty (the digest would refuse it too, but less helpfully).
class Reader {
public:
    explicit Reader(const QJsonObject &object, QString where = {})
        : m_object(object), m_where(std::move(where))
    {
    }

    QJsonValue member(const QString &key) const
    {
        const QJsonValue value = m_object.value(key);
        if (value.isUndefined())
            fail(key, QStringLiteral("is missing"));
        return value;
    }
    QString text(const QString &key) const
    {
        const QJsonValue value = member(key);
        if (!value.isString())
            fail(key, QStringLiteral("must be a text"));
        return value.toString();
    }
    QDateTime time(const QString &key) const
    {
        const QString value = text(key);
        if (value.isEmpty())
            return {};
        QDateTime time = QDateTime::fromString(value, Qt::ISODateWithMs);
        if (!time.isValid())
            fail(key, QStringLiteral("must be a time as 2026-12-17T09:53:30.120Z"));
        return time.toUTC();
    }
    double number(const QString &key) const
    {
        const QJsonValue value = member(key);
        if (!value.isDouble())
            fail(key, QStringLiteral("must be a number"));
        return value.toDouble();
    }
    std::int64_t whole(const QString &key) const
    {
        const double value = number(key);
        if (value != std::floor(value))
            fail(key, QStringLiteral("must be a whole number"));
        return member(key).toInteger();
    }
    template <typename T> std::optional<T> optionalWhole(const QString &key) const
    {
        if (member(key).isNull())
            return std::nullopt;
        return static_cast<T>(whole(key));
    }
    bool flag(const QString &key) const
    {
        const QJsonValue value = member(key);
        if (!value.isBool())
            fail(key, QStringLiteral("must be true or false"));
        return value.toBool();
    }
    // The objects of an array member, each with a reader that names its place.
    std::vector<Reader> objects(const QString &key) const
    {
        const QJsonValue value = member(key);
        if (!value.isArray())
            fail(key, QStringLiteral("must be a list"));
        std::vector<Reader> readers;
        const QJsonArray array = value.toArray();
        for (qsizetype i = 0; i < array.size(); ++i) {
            const QString place = QStringLiteral("%1[%2]").arg(name(key)).arg(i);
            if (!array.at(i).isObject())
                throw RecordError(QStringLiteral("\"%1\" must be an object").arg(place));
            readers.emplace_back(array.at(i).toObject(), place);
        }
        return readers;
    }
    std::optional<ScaleParameters> parameters(const QString &key) const
    {
        const QJsonValue value = member(key);
        if (value.isNull())
            return std::nullopt;
        if (!value.isObject())
            fail(key, QStringLiteral("must be an object or null"));
        const Reader p(value.toObject(), name(key));
        const auto field = [&p](const char *field) {
            return static_cast<std::uint16_t>(p.whole(QLatin1String(field)));
        };
        return ScaleParameters{field("divisions"), field("scale_division_g"), field("adc_zero"),
                               field("swing")};
    }

private:
    QString name(const QString &key) const
    {
        return m_where.isEmpty() ? key : m_where + QLatin1Char('.') + key;
    }
    [[noreturn]] void fail(const QString &key, const QString &what) const
    {
        throw RecordError(QStringLiteral("\"%1\" %2").arg(name(key), what));
    }

    QJsonObject m_object;
    QString m_where;
};

CalibrationRecord FromContent(const QJsonObject &object)
{
    const Reader r(object);
    CalibrationRecord record;
    record.tool = r.text(QStringLiteral("tool"));
    record.command = r.text(QStringLiteral("command"));
    record.started = r.time(QStringLiteral("started"));
    record.finished = r.time(QStringLiteral("finished"));
    record.port = r.text(QStringLiteral("port"));
    record.scaleId = r.text(QStringLiteral("scale_id"));
    record.weightsId = r.text(QStringLiteral("weights_id"));
    record.technician = r.text(QStringLiteral("technician"));
    record.asFound = r.parameters(QStringLiteral("as_found"));
    record.asLeft = r.parameters(QStringLiteral("as_left"));
    record.zero = r.optionalWhole<std::int32_t>(QStringLiteral("zero"));
    record.swing = r.optionalWhole<std::int32_t>(QStringLiteral("swing"));
    for (const Reader &reading : r.objects(QStringLiteral("readings"))) {
        record.readings.push_back({reading.time(QStringLiteral("time")), reading.text(QStringLiteral("step")),
                                   reading.text(QStringLiteral("kind")) == QStringLiteral("weight"),
                                   reading.whole(QStringLiteral("value"))});
    }
    record.accuracyClass = r.text(QStringLiteral("class"));
    record.stage = r.text(QStringLiteral("stage"));
    for (const Reader &row : r.objects(QStringLiteral("table"))) {
        record.table.push_back(
            {row.text(QStringLiteral("test")), row.optionalWhole<int>(QStringLiteral("position")),
             row.whole(QStringLiteral("load_g")), row.whole(QStringLiteral("indication_g")),
             row.number(QStringLiteral("error_g")), row.number(QStringLiteral("error_e")),
             row.number(QStringLiteral("limit_e")), row.flag(QStringLiteral("pass"))});
    }
    for (const Reader &outcome : r.objects(QStringLiteral("outcomes"))) {
        record.outcomes.push_back({outcome.text(QStringLiteral("test")),
                                   outcome.text(QStringLiteral("detail")),
                                   outcome.flag(QStringLiteral("pass"))});
    }
    record.verdict = r.text(QStringLiteral("verdict"));
    record.message = r.text(QStringLiteral("message"));
    return record;
}

// A name part that is safe in a file name on Linux and Windows alike.
QString FileNamePart(const QString &text)
{
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._-]"));
    return QString(text).replace(unsafe, QStringLiteral("-"));
}

// Where the verdict and the file names go, so that a script reading --json finds them too.
void Tell(const CommandContext &context, const QString &text, const QJsonObject &fields)
{
    try {
        CommandOutput(context.console, context.arguments.json)
            .show(text, StepJson(QStringLiteral("record"), fields));
    } catch (const CommandFailure &) {
        // Standard output has gone; the record is written all the same.
    }
}

} // namespace

QByteArray RecordJson(const CalibrationRecord &record)
{
    QJsonObject object = ContentObject(record);
    object.insert(kDigestKey, Digest(object));
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

QString RecordDigest(const CalibrationRecord &record)
{
    return Digest(ContentObject(record));
}

CalibrationRecord ParseRecord(const QByteArray &json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw RecordError(QStringLiteral("not a tarvik-setting record (not a JSON object)"));
    // The digest covers the members as read, and the parser keeps only the last of two alike.
    if (const std::optional<QString> twice = FirstDuplicateKey(json))
        throw RecordError(QStringLiteral("\"%1\" is given twice in one object: a record names each member once")
                              .arg(*twice));
    QJsonObject object = document.object();
    const QJsonValue format = object.value(QStringLiteral("format"));
    if (!format.isString() || !format.toString().startsWith(QStringLiteral("tarvik-setting record ")))
        throw RecordError(QStringLiteral("not a tarvik-setting record (no \"format\": \"%1\")")
                              .arg(QLatin1String(kRecordFormat)));
    if (format.toString() != QLatin1String(kRecordFormat)) {
        throw RecordError(QStringLiteral("unknown record format \"%1\" (this tool reads \"%2\")")
                              .arg(format.toString(), QLatin1String(kRecordFormat)));
    }
    const QJsonValue digest = object.take(kDigestKey);
    if (!digest.isString())
        throw RecordError(QStringLiteral("the record has no digest"));
    if (digest.toString() != Digest(object)) {
        throw RecordError(QStringLiteral("the record was changed after it was written: its digest does not "
                                         "match its content"));
    }
    return FromContent(object);
}

QString DefaultRecordFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("tarvik-setting/records"));
}

QString RecordBaseName(const CalibrationRecord &record)
{
    QStringList parts{FileNamePart(record.command)};
    if (!record.scaleId.isEmpty())
        parts.append(FileNamePart(record.scaleId));
    parts.append(record.started.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")));
    return parts.join(QLatin1Char('_'));
}

QString PrepareRecordFolder(const CommandContext &context)
{
    const QString folder = context.arguments.recordFolder.value_or(DefaultRecordFolder());
    RefuseUntrustedPath(folder, context.userId);
    const QFileInfo info(folder);
    if (info.exists() && !info.isDir())
        throw CommandFailure(ExitStatus::BadUsage,
                             ("the record folder " + folder + " is a file, not a folder").toStdString());
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isWritable()) {
        throw CommandFailure(
            ExitStatus::BadUsage,
            ("the record folder " + folder + " cannot be made or written: give another with --record DIR")
                .toStdString());
    }
    // Judged again as made: a folder others may write lets them take the record's names first.
    RefuseUntrustedPath(folder, context.userId);
    return folder;
}

QString WriteRecordFiles(const QString &folder, const CalibrationRecord &record, const ReportRenderer &render)
{
    const QDir dir(folder);
    const QString base = RecordBaseName(record);
    const QByteArray json = RecordJson(record);
    // Rendered before a name is taken: the files are then only created, each in one step.
    const RenderedReport report = render ? render(record) : RenderedReport{};
    std::string why;
    for (int n = 1; n < 1000; ++n) {
        const QString stem = dir.filePath(n == 1 ? base : QStringLiteral("%1-%2").arg(base).arg(n));
        const QString jsonFile = stem + QStringLiteral(".json");
        const QString pdf = stem + QStringLiteral(".pdf");
        // Whatever stands at either name, a dangling link included, is left as it is.
        if (!IsMissingFile(pdf.toStdString()))
            continue;
        switch (CreateNewFile(jsonFile.toStdString(), std::string_view(json.constData(), json.size()), &why)) {
        case CreateOutcome::Exists: continue; // taken a moment ago by another run
        case CreateOutcome::Failed:
            throw RecordError(QStringLiteral("cannot write %1: %2").arg(jsonFile, QString::fromStdString(why)));
        case CreateOutcome::Created: break;
        }
        if (!render)
            return jsonFile;
        if (!report.error.isEmpty())
            throw RecordError(
                QStringLiteral("%1 was written, but not its report %2: %3").arg(jsonFile, pdf, report.error));
        switch (CreateNewFile(pdf.toStdString(), std::string_view(report.pdf.constData(), report.pdf.size()),
                              &why)) {
        case CreateOutcome::Created: return jsonFile;
        case CreateOutcome::Exists:
            // Put there since it was looked at: the pair moves on to the next free names.
            QFile::remove(jsonFile);
            continue;
        case CreateOutcome::Failed: break;
        }
        throw RecordError(QStringLiteral("%1 was written, but not its report %2: %3")
                              .arg(jsonFile, pdf, QString::fromStdString(why)));
    }
    throw RecordError(
        QStringLiteral("cannot write the record in %1: every name for %2 is taken").arg(folder, base));
}

RecordedReading RecordReading(const Reading &reading, const QString &step)
{
    const auto age =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - reading.at);
    return {QDateTime::currentDateTimeUtc().addMSecs(-age.count()), step, reading.kind == ReadingKind::Weight,
            reading.value};
}

QString FailureVerdict(ExitStatus status)
{
    switch (status) {
    case ExitStatus::Success: return QStringLiteral("pass");
    case ExitStatus::Refused:
    case ExitStatus::BadUsage: return QStringLiteral("refused");
    case ExitStatus::WrittenRestored:
    case ExitStatus::RestoreFailed:
    case ExitStatus::ReadBackDiffers: return QStringLiteral("fail");
    case ExitStatus::LinkFailure: return QStringLiteral("link failure");
    case ExitStatus::Interrupted: return QStringLiteral("interrupted");
    case ExitStatus::OutputFailed: return QStringLiteral("output failed");
    // Only the log can fail while the run goes on; the record itself is written after its verdict.
    case ExitStatus::RecordFailed: return QStringLiteral("log failed");
    }
    return QStringLiteral("fail");
}

namespace {

CalibrationRecord Completed(const CommandContext &context, const CalibrationRecord &record)
{
    CalibrationRecord complete = record;
    if (complete.tool.isEmpty())
        complete.tool = QStringLiteral("tarvik-cli ") + context.toolVersion;
    if (complete.port.isEmpty())
        complete.port = context.line.portName;
    const CliArguments &arguments = context.arguments;
    if (complete.scaleId.isEmpty())
        complete.scaleId = arguments.scaleId;
    if (complete.weightsId.isEmpty())
        complete.weightsId = arguments.weightsId;
    if (complete.technician.isEmpty())
        complete.technician = arguments.technician;
    if (!complete.finished.isValid())
        complete.finished = QDateTime::currentDateTimeUtc();
    if (!complete.started.isValid())
        complete.started = complete.finished;
    return complete;
}

// Writes the record and says where; the failure, naming the file and why, when it cannot.
std::optional<CommandFailure> TrySaveRecord(const CommandContext &context, const CalibrationRecord &record)
{
    const CalibrationRecord complete = Completed(context, record);
    try {
        const QString json = WriteRecordFiles(PrepareRecordFolder(context), complete, context.renderReport);
        const QString pdf = json.left(json.size() - 4) + QStringLiteral("pdf");
        Tell(context,
             context.renderReport ? QStringLiteral("Record: %1 (report %2)").arg(json, pdf)
                                  : QStringLiteral("Record: %1").arg(json),
             {{QStringLiteral("json"), json},
              {QStringLiteral("pdf"), context.renderReport ? QJsonValue(pdf) : QJsonValue(QJsonValue::Null)},
              {QStringLiteral("verdict"), complete.verdict}});
        return std::nullopt;
    } catch (const std::exception &error) {
        return CommandFailure(ExitStatus::RecordFailed,
                              QStringLiteral("the record of this %1 was not saved: %2")
                                  .arg(complete.command, QString::fromStdString(error.what()))
                                  .toStdString());
    }
}

} // namespace

void SaveRecord(const CommandContext &context, const CalibrationRecord &record)
{
    if (std::optional<CommandFailure> failure = TrySaveRecord(context, record))
        throw *failure;
}

void SaveRecordOfFailedRun(const CommandContext &context, const CalibrationRecord &record)
{
    if (const std::optional<CommandFailure> failure = TrySaveRecord(context, record))
        context.console.error(QString::fromStdString(failure->what()));
}

} // namespace tarvik::cli
