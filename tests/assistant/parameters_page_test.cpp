// The Parameters page as the technician types into it: each refusal of the command line's checks
// (and the class's) shows beside its own field, and the workbench holds a plan only while every
// check passes and the parameters are used; what the controller holds fills in only what she did
// not type.

#include "assistant/connection.h"
#include "assistant/parameters_page.h"
#include "assistant/workbench.h"
#include "link/native_serial_link.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

// Failures show the texts, not their bytes.
static void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

using namespace tarvik;
using namespace tarvik::assistant;
using metrology::AccuracyClass;

namespace {

template <typename T> T *Named(QWidget &page, const QString &accessibleName)
{
    for (T *widget : page.findChildren<T *>()) {
        if (widget->accessibleName() == accessibleName)
            return widget;
    }
    ADD_FAILURE() << "no widget named " << accessibleName.toStdString();
    return nullptr;
}

struct FieldCase {
    const char *name;
    const char *divisions;
    const char *scaleDivision;
    std::optional<AccuracyClass> accuracyClass;
    const char *divisionsRefusal;
    const char *scaleDivisionRefusal;
    const char *classRefusal;
    std::optional<PlannedParameters> planned;
};

PlannedParameters Plan(std::int32_t divisions, std::int32_t scaleDivision,
                       std::optional<AccuracyClass> accuracyClass = std::nullopt)
{
    return {{divisions, scaleDivision, 0, 1}, accuracyClass};
}

std::string Printed(const std::optional<PlannedParameters> &plan)
{
    if (!plan)
        return "no plan";
    return std::to_string(plan->values.divisions) + " x " + std::to_string(plan->values.scaleDivision) +
           " g, dp " + std::to_string(plan->values.decimalPoint) + ", shift " +
           std::to_string(plan->values.adcShift) +
           (plan->accuracyClass ? ", class " + std::string(metrology::ClassName(*plan->accuracyClass)) : "");
}

class ParametersPageTest : public testing::Test {
protected:
    void SetUp() override
    {
        page.resize(1000, 520);
        page.show();
        divisions = Named<QLineEdit>(page, QStringLiteral("Divisions"));
        scaleDivision = Named<QLineEdit>(page, QStringLiteral("Scale division"));
        accuracyClass = Named<QComboBox>(page, QStringLiteral("Accuracy class"));
        use = Named<QCheckBox>(page, QStringLiteral("Use these parameters"));
        ASSERT_TRUE(divisions && scaleDivision && accuracyClass && use);
    }

    void type(QLineEdit *field, const QString &text)
    {
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, text);
    }

    // The label stands on the field's row, to its right.
    static testing::AssertionResult Beside(QWidget &page, QWidget *field, QLabel *label)
    {
        const QRect f(field->mapTo(&page, QPoint(0, 0)), field->size());
        const QRect l(label->mapTo(&page, QPoint(0, 0)), label->size());
        if (l.left() >= f.right() && l.center().y() >= f.top() && l.center().y() <= f.bottom())
            return testing::AssertionSuccess();
        return testing::AssertionFailure()
               << label->accessibleName().toStdString() << " at (" << l.x() << ", " << l.y()
               << ") is not beside " << field->accessibleName().toStdString() << " at (" << f.x() << ", "
               << f.y() << ")";
    }

    link::NativeSerialLink serial;
    Connection connection{serial};
    Workbench workbench{connection, QString()};
    ParametersPage page{workbench};
    QLineEdit *divisions = nullptr;
    QLineEdit *scaleDivision = nullptr;
    QComboBox *accuracyClass = nullptr;
    QCheckBox *use = nullptr;
};

class FieldChecks : public ParametersPageTest, public testing::WithParamInterface<FieldCase> {};

TEST_P(FieldChecks, RefusalsBesideTheirFieldsAndAPlanOnlyWhenAllPass)
{
    const FieldCase &c = GetParam();
    if (c.accuracyClass) {
        const std::string_view name = metrology::ClassName(*c.accuracyClass);
        accuracyClass->setCurrentText(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
    }
    type(divisions, QString::fromLatin1(c.divisions));
    type(scaleDivision, QString::fromLatin1(c.scaleDivision));
    EXPECT_TRUE(use->isChecked()); // typing means using them

    const struct {
        QWidget *field;
        const char *label;
        const char *refusal;
    } rows[] = {{divisions, "Divisions refusal", c.divisionsRefusal},
                {scaleDivision, "Scale division refusal", c.scaleDivisionRefusal},
                {accuracyClass, "Accuracy class refusal", c.classRefusal}};
    for (const auto &row : rows) {
        QLabel *label = Named<QLabel>(page, QString::fromLatin1(row.label));
        ASSERT_TRUE(label);
        EXPECT_EQ(label->text(), QString::fromUtf8(row.refusal)) << row.label;
        if (*row.refusal) {
            EXPECT_TRUE(Beside(page, row.field, label));
        }
    }
    EXPECT_EQ(Printed(workbench.planned()), Printed(c.planned));
}

INSTANTIATE_TEST_SUITE_P(
    ParametersPage, FieldChecks,
    testing::Values(
        FieldCase{"valid", "3000", "1", std::nullopt, "", "", "", Plan(3000, 1)},
        FieldCase{"hexadecimalAsTheWindowTakesIt", "$BB8", "1", std::nullopt, "", "", "", Plan(3000, 1)},
        FieldCase{"divisionsAboveTheLimit", "60001", "1", std::nullopt, "The divisions can not exceed 60 000",
                  "", "", std::nullopt},
        FieldCase{"negativeDivisions", "-1", "1", std::nullopt, "The divisions can not be negative", "", "",
                  std::nullopt},
        FieldCase{"divisionsNotANumber", "3k", "1", std::nullopt, "'3k' is not a valid integer value", "", "",
                  std::nullopt},
        FieldCase{"noDivisions", "", "1", std::nullopt, "Enter the number of divisions", "", "",
                  std::nullopt},
        FieldCase{"scaleDivisionAboveTheLimit", "3000", "20001", std::nullopt, "",
                  "The scale division can not exceed 20 kg", "", std::nullopt},
        FieldCase{"negativeScaleDivision", "3000", "-5", std::nullopt, "",
                  "The scale division can not be negative", "", std::nullopt},
        FieldCase{"bothWrong", "70000", "x", std::nullopt, "The divisions can not exceed 60 000",
                  "'x' is not a valid integer value", "", std::nullopt},
        FieldCase{"tooManyDivisionsForTheClass", "12000", "1", AccuracyClass::III, "", "",
                  "class III allows 100 to 10000 divisions: 12000 given", std::nullopt},
        FieldCase{"aScaleDivisionNoClassTakes", "3000", "3", AccuracyClass::III, "", "",
                  "class III needs a scale division of 1, 2 or 5 g times a power of ten: 3 g given",
                  std::nullopt},
        FieldCase{"tooFineForClassIIII", "600", "1", AccuracyClass::IIII, "", "",
                  "class IIII needs a scale division of at least 5 g: 1 g given", std::nullopt},
        FieldCase{"tooFewDivisionsForClassIIIWithCoarseE", "400", "5", AccuracyClass::III, "", "",
                  "class III with a scale division of 5 g or more allows 500 to 10000 divisions: 400 given",
                  std::nullopt},
        FieldCase{"withinTheClass", "600", "5", AccuracyClass::IIII, "", "", "",
                  Plan(600, 5, AccuracyClass::IIII)},
        // The class judges only numbers that may be written at all.
        FieldCase{"theClassWaitsForValidNumbers", "70000", "1", AccuracyClass::III,
                  "The divisions can not exceed 60 000", "", "", std::nullopt}),
    [](const testing::TestParamInfo<FieldCase> &info) { return std::string(info.param.name); });

// What the controller holds fills in D and S, never over what the technician typed, and plans
// nothing by itself: the decimal point and ADC shift it does not report would be written too.
TEST_F(ParametersPageTest, TheControllersValuesFillInOnlyWhatWasNotTyped)
{
    workbench.setAsFound(AsFound{{3000, 2, 8000, 15000}, std::nullopt, {}});
    EXPECT_EQ(divisions->text(), QStringLiteral("3000"));
    EXPECT_EQ(scaleDivision->text(), QStringLiteral("2"));
    EXPECT_FALSE(use->isChecked());
    EXPECT_FALSE(workbench.planned());

    type(divisions, QStringLiteral("1500"));
    EXPECT_EQ(Printed(workbench.planned()), Printed(Plan(1500, 2)));

    workbench.setAsFound(AsFound{{6000, 5, 8000, 15000}, std::nullopt, {}});
    EXPECT_EQ(divisions->text(), QStringLiteral("1500"));
    EXPECT_EQ(scaleDivision->text(), QStringLiteral("5"));
    EXPECT_EQ(Printed(workbench.planned()), Printed(Plan(1500, 5)));

    Named<QSpinBox>(page, QStringLiteral("Decimal point"))->setValue(2);
    Named<QSpinBox>(page, QStringLiteral("ADC shift"))->setValue(3);
    EXPECT_EQ(Printed(workbench.planned()), Printed(PlannedParameters{{1500, 5, 2, 3}, std::nullopt}));

    use->click();
    EXPECT_FALSE(workbench.planned());
    EXPECT_EQ(
        Named<QLabel>(page, QStringLiteral("Planned parameters"))->text(),
        QStringLiteral("Not used: the calibration computes with the controller's own divisions and scale "
                       "division and writes no parameters."));
    use->click();
    EXPECT_EQ(Printed(workbench.planned()), Printed(PlannedParameters{{1500, 5, 2, 3}, std::nullopt}));

    // A run has taken its plan: nothing here may seem to change it.
    workbench.setRunning(true);
    EXPECT_FALSE(divisions->isEnabled());
    EXPECT_FALSE(use->isEnabled());
    workbench.setRunning(false);
    EXPECT_TRUE(divisions->isEnabled());
}

} // namespace
