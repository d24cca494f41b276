// The extension module pipeval._pipeval: the program's number reader, the
// engine's assessment of one pipe and defect, and the batch's record step
// over whole columns. The package's __init__.py re-exports it.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <string>
#include <string_view>

#include "engine/outcome.h"
#include "numeric/number_reader.h"
#include "python/arithmetic_scope.h"
#include "python/errors.h"
#include "python/compare_frame.h"
#include "python/frame.h"
#include "python/outcome_object.h"

#ifndef PIPEVAL_VERSION
// Fallback for a build that passes no version; whichever text is defined here becomes the module's
// __version__.
#define PIPEVAL_VERSION "unknown"
#endif

namespace py = pybind11;

namespace pipeval::python {
namespace {

// The reason the input statement shows for a refused line.
const char* refusalReason(NumberReading::Outcome outcome) {
    // Only overflow and typeMismatch have a text of their own. The default also takes in accepted,
    // so a caller has to rule that out first, as readNumberOrRaise() does.
    switch (outcome) {
        case NumberReading::Outcome::overflow: return "Overflow";
        case NumberReading::Outcome::typeMismatch: return "Type mismatch";
        default: return "Redo from start";
    }
}

// A str goes to the reader as its UTF-8 bytes, as a CSV file would hold it;
// bytes go as they are.
std::string lineBytes(const py::handle& text) {
    // The cast to std::string copies a bytes object unchanged and encodes a str as UTF-8, so both
    // kinds reach the reader in one form.
    if (py::isinstance<py::bytes>(text)) return text.cast<std::string>();
    if (py::isinstance<py::str>(text)) return text.cast<std::string>();
    // inputValue() passes on nothing but str and bytes, so this message, which names
    // read_number(), is met by callers of read_number() and not through assess().
    throw py::type_error("read_number() takes a str or bytes, not " +
                         std::string(py::str(py::type::of(text).attr("__name__"))));
}

// Serves read_number() directly and also inputValue(), so a text given to assess() is read and
// refused by the same rules as one given to read_number().
double readNumberOrRaise(const py::handle& text) {
    const std::string line = lineBytes(text);
    // Declared before the block so that it outlives the ArithmeticScope. The scope covers the
    // reading alone and has ended by the time a refusal is raised or the value goes back to
    // Python.
    NumberReading reading;
    {
        ArithmeticScope arithmetic;
        reading = readNumber(line);
    }
    if (reading.outcome != NumberReading::Outcome::accepted) raiseRefused(refusalReason(reading.outcome));
    return reading.value;
}

// A value given to assess(): a number as the double it is, a text through
// the reader; anything else is a TypeError naming the argument.
double inputValue(const py::handle& value, const char* name) {
    // Texts are picked out before the float conversion, so that the reader's own number forms work
    // here too: "1.5D3" arrives as 1500.0.
    if (py::isinstance<py::str>(value) || py::isinstance<py::bytes>(value)) return readNumberOrRaise(value);
    py::detail::make_caster<double> number;
    // The second argument of load() allows conversion, so an int, a bool (True gives 1.0) or an
    // object with __float__ is taken as well as a float. None is tested by itself first, so it
    // gets the TypeError below and never reaches the conversion.
    if (value.is_none() || !number.load(value, true)) {
        // A failed conversion may have run Python code. Clearing the error indicator means the
        // type-name lookup below runs with no error pending, and the TypeError is the one the
        // caller sees.
        PyErr_Clear();
        throw py::type_error(std::string("assess() argument ") + name + " must be a number or a text (str or bytes), not " +
                             std::string(py::str(py::type::of(value).attr("__name__"))));
    }
    return static_cast<double>(number);
}

// What a pickled Outcome keeps: its seven inputs; the engine, a pure
// function of them, gives the rest again.
py::tuple outcomeState(const Outcome& o) {
    // The order of this tuple is the pickle format: outcomeOfState() reads it back by position,
    // and __hash__ hashes the same tuple. If one side were reordered alone, values such as D and t
    // would change places without an error.
    const Inputs& in = o.inputs;
    return py::make_tuple(in.MAOP, in.D, in.t, in.SMYS, in.F, in.d, in.L);
}

// Unpickling runs a full assessment instead of restoring stored figures, so a pickle loaded
// elsewhere shows what the engine there computes from the seven inputs.
Outcome outcomeOfState(const py::tuple& state) {
    // The size is tested before the indexed reads, so a tuple of the wrong length gives a
    // ValueError. An element that does not convert to double makes its cast throw before the
    // engine is run.
    if (state.size() != 7) throw py::value_error("an Outcome's state is its seven inputs");
    const Inputs in{state[0].cast<double>(), state[1].cast<double>(), state[2].cast<double>(), state[3].cast<double>(),
                    state[4].cast<double>(), state[5].cast<double>(), state[6].cast<double>()};
    // Opened after the casts, so that the engine's work is inside the scope and the conversion of
    // Python objects is not.
    ArithmeticScope arithmetic;
    return assess(in);
}

// None stands for "not reached" and so stays distinct from a real 0 or False. Both branches are
// wrapped in py::object because the conditional operator needs one common type, and py::float_ and
// py::none do not give one.
py::object optionalFloat(bool set, double v) { return set ? py::object(py::float_(v)) : py::object(py::none()); }
py::object optionalBool(bool set, bool v) { return set ? py::object(py::bool_(v)) : py::object(py::none()); }
// The text is passed on as text.str() holds it, with no trimming, so padding in a screen figure
// stays visible to Python. It is not read at all when set is false.
py::object optionalText(bool set, const NumberString& text) {
    return set ? py::object(py::str(text.str())) : py::object(py::none());
}

const char* kReadNumberDoc = R"(read_number(text) -> float

Reads one line as the program's input statement does and returns the number.
A str is read as its UTF-8 bytes; bytes are read as they are. An empty line is 0.

A refused line raises NumberRefused (a ValueError) whose message is the
reason the prompt shows: "Redo from start", "Overflow" or "Type mismatch".

>>> read_number(".375")
0.375
>>> read_number("1.5D3")
1500.0
>>> read_number("&H1F")
31.0
>>> read_number("0.3x")
Traceback (most recent call last):
    ...
pipeval.NumberRefused: Redo from start
)";

const char* kAssessDoc = R"(assess(MAOP, D, t, SMYS, F, d, L) -> Outcome

Assesses one pipe (MAOP in psi, outside diameter D and wall thickness t in
inches, SMYS in psi, design factor F) and one defect (depth d and length L in
inches) with the program's engine: the same figures, digit for digit, and the
same run-time error where the program would stop. Each value is a number
(taken as the double it is) or a text (read by read_number).

>>> o = assess(1000, 24, .375, 52000, .72, .1, 6)
>>> o.P, o.P_safe, o.A_text, o.depth_allowed_text, o.length_allowed_text
(1170.0, 1159.0, '1.786', '0.2020', '13.440')
>>> o = assess(1200, 24, .375, 52000, .72, 0, 6)
>>> o.status, o.error, o.failed_calculation
('runtime-error', 'Illegal function call', 'allowable length')
)";

// Named functions, because bindOutcome() binds each of these under two Python names (P_safe and
// Psafe, for example). Sharing the function keeps the two names equal in value and in when they
// are None.
py::object safePressure(const Outcome& o) { return optionalFloat(o.reached(Stage::shownA), o.Psafe.value); }
py::object safePressureText(const Outcome& o) { return optionalText(o.reached(Stage::shownA), o.Psafe.text); }
py::object maopAboveP(const Outcome& o) { return optionalBool(o.reached(Stage::shownA), o.maopAboveP); }

// No constructor is bound here, so Python gets an Outcome from assess() or from a pickle, and the
// properties are read-only, which keeps the hash stable. A figure is guarded by the stage that
// produces it: pressures and verdicts by shownA, depth values by shownDepth or shownDepthA, length
// values by the length stages. A new property needs the matching guard, or it would show a figure
// the program never reached. The inputs, depth_over_80 and depth_under_10 have no guard.
void bindOutcome(py::module_& m) {
    py::class_<Outcome>(m, "Outcome", R"(The assessment of one pipe and one defect, as assess() returns it.

Figures are floats, the screen's texts are str. A value that the program
would not reach (because an earlier step fails) is None. status is "ok" or
"runtime-error"; error, error_number, error_location and failed_calculation
say where the program would stop. fields() gives the batch's result columns
as `pipeval assess` writes them.)")
        .def_property_readonly("MAOP", [](const Outcome& o) { return o.inputs.MAOP; })
        .def_property_readonly("D", [](const Outcome& o) { return o.inputs.D; })
        .def_property_readonly("t", [](const Outcome& o) { return o.inputs.t; })
        .def_property_readonly("SMYS", [](const Outcome& o) { return o.inputs.SMYS; })
        .def_property_readonly("F", [](const Outcome& o) { return o.inputs.F; })
        .def_property_readonly("d", [](const Outcome& o) { return o.inputs.d; })
        .def_property_readonly("L", [](const Outcome& o) { return o.inputs.L; })
        .def_property_readonly("status", [](const Outcome& o) { return statusOf(o); },
                               "\"ok\" or \"runtime-error\"")
        .def_property_readonly("ok", &Outcome::ok, "True when every calculation ran")
        .def_property_readonly("error", [](const Outcome& o) { return errorMessageOf(o); },
                               "the run-time error's message (\"Division by zero\", ...), or None")
        .def_property_readonly(
            "error_number", [](const Outcome& o) { return o.ok() ? py::object(py::none()) : py::int_(o.failure.errorNumber); },
            "5, 6 or 11, or None")
        .def_property_readonly("error_location", [](const Outcome& o) { return errorLocationOf(o); },
                               "the report's address of the failing statement (\"1C08:0124\"), or None")
        .def_property_readonly("failed_calculation", [](const Outcome& o) { return failedCalculationOf(o); },
                               "\"pressures\", \"allowable depth\" or \"allowable length\", or None")
        .def_property_readonly("depth_over_80", [](const Outcome& o) { return o.depthOver80; },
                               "d > 0.8 t: the 80 % prompt and the repair line")
        .def_property_readonly("depth_under_10", [](const Outcome& o) { return o.depthUnder10; },
                               "d <= 0.1 t: the 10 % prompt")
        .def_property_readonly("P", [](const Outcome& o) { return optionalFloat(o.reached(Stage::shownA), o.P.value); },
                               "design pressure, whole psi")
        .def_property_readonly("P_text", [](const Outcome& o) { return optionalText(o.reached(Stage::shownA), o.P.text); })
        .def_property_readonly("P_safe", safePressure, "safe pressure P', whole psi")
        .def_property_readonly("P_safe_text", safePressureText)
        .def_property_readonly("Psafe", safePressure, "P_safe, by its earlier name")
        .def_property_readonly("Psafe_text", safePressureText, "P_safe_text, by its earlier name")
        .def_property_readonly("A", [](const Outcome& o) { return optionalFloat(o.reached(Stage::shownA), o.A.value); },
                               "the stored factor A (in thousandths)")
        .def_property_readonly("A_shown", [](const Outcome& o) { return optionalFloat(o.reached(Stage::shownA), o.shownA); },
                               "the factor the result screen prints (A truncated once more)")
        .def_property_readonly("A_text", [](const Outcome& o) { return optionalText(o.reached(Stage::shownA), o.A.text); },
                               "the factor as printed through \"##.###\"")
        .def_property_readonly("short_defect", [](const Outcome& o) { return optionalBool(o.reached(Stage::shownA), o.shortDefect); })
        .def_property_readonly("safe_at_MAOP", [](const Outcome& o) { return optionalBool(o.reached(Stage::shownA), o.safeAtMAOP); },
                               "Psafe >= MAOP: \"PIPE MAY BE OPERATED SAFELY AT MAOP\"")
        .def_property_readonly("reduce", [](const Outcome& o) { return optionalBool(o.reached(Stage::shownA), o.reduce); },
                               "MAOP > Psafe: \"REDUCE OPERATING PRESSURE ...\"")
        .def_property_readonly("maop_above_P", maopAboveP, "MAOP > P: \"MAOP EXCEEDS DESIGN PRESSURE (P) ...\"")
        .def_property_readonly("MAOP_above_P", maopAboveP, "maop_above_P, by its earlier name")
        .def_property_readonly("dAllow", [](const Outcome& o) { return optionalFloat(o.reached(Stage::shownDepth), o.dAllow); },
                               "the allowable depth for the length L, in, as computed")
        .def_property_readonly("depth_allowed", [](const Outcome& o) { return shownDepthOf(o); },
                               "the allowable depth as the depth line prints it")
        .def_property_readonly("depth_allowed_text",
                               [](const Outcome& o) { return optionalText(o.reached(Stage::shownDepth), o.depthAllowed.text); },
                               "the allowable depth through \"#.####\"")
        .def_property_readonly("depth_allowed_A_text",
                               [](const Outcome& o) { return optionalText(o.reached(Stage::shownDepthA), o.depthAllowedA.text); },
                               "the depth line's factor")
        .def_property_readonly("length_infinite",
                               [](const Outcome& o) { return optionalBool(o.reached(Stage::allowableLength), o.lengthInfinite); })
        .def_property_readonly("aAllow",
                               [](const Outcome& o) {
                                   // Guarded by the calculation and not by a printing stage, so
                                   // the factor is available for an infinite length and also where
                                   // shownLength is not reached.
                                   return optionalFloat(o.reached(Stage::allowableLength), o.aAllow);
                               },
                               "the factor at the allowable length (5: infinite, 4: cap)")
        .def_property_readonly("length_allowed", [](const Outcome& o) { return shownLengthOf(o); },
                               "the allowable length as the length line prints it, in (inf: infinite)")
        .def_property_readonly("length_allowed_text",
                               [](const Outcome& o) {
                                   // An infinite length has no figure to print. Python can tell
                                   // the cases apart by the pair: length_allowed inf with text
                                   // None is infinite, and both None means the length was not
                                   // reached.
                                   return optionalText(!o.lengthInfinite && o.reached(Stage::shownLength), o.lengthAllowed.text);
                               },
                               "the allowable length through \"###.###\" (None when infinite)")
        .def_property_readonly("length_allowed_A_text",
                               [](const Outcome& o) {
                                   // The infinite case does not depend on the stages that print a
                                   // finite length, so its factor counts as shown once the
                                   // calculation is reached. screenSummary() uses the same
                                   // condition to decide whether to write the length line.
                                   const bool shown = o.lengthInfinite ? o.reached(Stage::allowableLength)
                                                                       : o.reached(Stage::shownLengthA);
                                   return optionalText(shown, o.lengthAllowedA.text);
                               },
                               "the length line's factor through \"###.###\"")
        .def("fields", &batchFieldsOf, R"(fields() -> dict

The batch's result columns for this assessment, as `pipeval assess` writes
them: P, A, P_safe, verdict, action, ERF, depth_over_80, depth_under_10,
maop_above_P, depth_allowed, depth_allowed_A, length_allowed,
length_allowed_A, status, error, error_in; texts, None where the batch writes
an empty field.

>>> assess(1000, 24, .375, 52000, .72, .1, 6).fields()["verdict"]
'safe'
)")
        .def("__repr__", &screenSummary)
        .def(
            "__eq__",
            [](const Outcome& a, const py::object& b) -> py::object {
                // Returning NotImplemented lets Python try the other operand's comparison and then
                // fall back to identity, so comparing an Outcome with 3 gives False and not an
                // exception. The borrow takes a reference of its own to the shared object.
                if (!py::isinstance<Outcome>(b)) return py::reinterpret_borrow<py::object>(Py_NotImplemented);
                // Equality uses the engine type's operator==, while __hash__ below sees only the
                // seven inputs. Sets and dicts need equal outcomes to have equal hashes, so
                // outcomes that compare equal must also agree in their inputs.
                return py::bool_(a == b.cast<const Outcome&>());
            },
            py::is_operator())
        .def("__hash__", [](const Outcome& o) { return py::hash(outcomeState(o)); })
        .def(py::pickle(&outcomeState, &outcomeOfState));
}

}  // namespace
}  // namespace pipeval::python

// Runs when the module is imported. The name given here must match the extension's file name,
// since Python looks for an init function built from it.
PYBIND11_MODULE(_pipeval, m) {
    using namespace pipeval;
    using namespace pipeval::python;
    m.doc() = "The pipeval engine: the program's number reader and assessment, and the batch's record step.";
    m.attr("__version__") = PIPEVAL_VERSION;
    // The new reference is stored in the slot that numberRefusedType() returns, so the type has to
    // be created here before it is used. The dotted name makes tracebacks show the public package
    // and not _pipeval, and the ValueError base lets callers catch a refusal with "except
    // ValueError".
    numberRefusedType() = PyErr_NewExceptionWithDoc(
        "pipeval.NumberRefused", "A line the number reader refuses; the message is the reason the prompt shows.",
        PyExc_ValueError, nullptr);
    // Setting the attribute takes a further reference, so the stored type stays valid even if
    // Python code deletes the module's attribute.
    m.attr("NumberRefused") = py::handle(numberRefusedType());
    // Outcome is registered before the functions that return it, so that pybind11 can write its
    // Python name in their generated signatures.
    bindOutcome(m);
    m.def("read_number", &readNumberOrRaise, py::arg("text"), kReadNumberDoc);
    // The parameters are py::object and not double, so that inputValue() can accept texts and name
    // the argument at fault. With double, pybind11 would turn a text away with its own general
    // message.
    m.def(
        "assess",
        [](const py::object& MAOP, const py::object& D, const py::object& t, const py::object& SMYS,
           const py::object& F, const py::object& d, const py::object& L) {
            // A braced list is evaluated from left to right, so when several arguments are bad the
            // error is about the first: with D and L both None, it names D. The order must follow
            // the fields of Inputs, as it must in outcomeOfState().
            const Inputs in{inputValue(MAOP, "MAOP"), inputValue(D, "D"), inputValue(t, "t"),
                            inputValue(SMYS, "SMYS"), inputValue(F, "F"), inputValue(d, "d"), inputValue(L, "L")};
            // Opened only once the inputs are plain doubles. Converting them can run Python code
            // through __float__, and readNumberOrRaise() opens a scope of its own for each text.
            ArithmeticScope arithmetic;
            return assess(in);
        },
        py::arg("MAOP"), py::arg("D"), py::arg("t"), py::arg("SMYS"), py::arg("F"), py::arg("d"), py::arg("L"),
        kAssessDoc);
    bindFrame(m);
    bindCompare(m);
}
