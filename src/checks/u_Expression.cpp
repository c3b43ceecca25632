#include "checks/u_Expression.h"

#include "core/u_Codec.h"

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string_view>
#include <system_error>

namespace kv {
namespace {

// What the reader returns past the end of the text; a tab inside the text
// ends the evaluation the same way.
constexpr char kEnd = '\t';
// Values above this count as 0.
constexpr double kResultCap = 99999999999999.9;
// Nesting of parentheses, powers and signs; deeper texts fail to evaluate
// instead of exhausting the stack.
constexpr int kMaxDepth = 500;

// Raised inside the evaluation when the arithmetic fails.
struct TArithmeticError {};

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

double Checked(double v) {
    if (!std::isfinite(v))
        throw TArithmeticError{};
    return v;
}

// Recursive descent over a prepared text; `pos` is the parser's position
// (the index of the next character to read). `ch_` is the current
// character carried between the levels.
class TEvaluator {
public:
    TEvaluator(const std::string& text, std::size_t& pos) : text_(text), pos_(pos) {}

    double Run() { return Expression(0); }

private:
    // The next character, skipping blanks; kEnd past the end.
    char Next() {
        while (pos_ < text_.size() && text_[pos_] == ' ')
            ++pos_;
        return pos_ < text_.size() ? text_[pos_++] : kEnd;
    }

    double Expression(int depth) {
        double v = Term(depth);
        while (ch_ == '+' || ch_ == '-') {
            const char op = ch_;
            const double t = Term(depth);
            v = Checked(op == '+' ? v + t : v - t);
        }
        return v;
    }

    double Term(int depth) {
        double v = Factor(depth);
        while (ch_ == '*' || ch_ == '/') {
            const char op = ch_;
            const double f = Factor(depth);
            if (op == '*')
                v = Checked(v * f);
            else
                v = f == 0 ? 0 : Checked(v / f);
        }
        return v;
    }

    double Factor(int depth) {
        if (depth > kMaxDepth)
            throw TArithmeticError{};
        ch_ = Next();
        if (ch_ == '-')
            return -Factor(depth + 1);
        double v = 0;
        if (ch_ == '(') {
            v = Expression(depth + 1);
            ch_ = Next(); // the closing parenthesis, taken unchecked
        } else if (IsDigit(ch_) || ch_ == '.') {
            v = Number();
        }
        // Anything else reads as 0 and stays current.
        if (ch_ == '^') {
            const double exponent = Factor(depth + 1);
            v = Checked(std::pow(v, exponent));
        }
        if (ch_ == '{') {
            SkipComment();
            ch_ = Next();
        }
        return v;
    }

    // The run of digits and dots at ch_, with an exponent ("E", optional
    // sign, digits) when one follows; "1.2.3" reads as 1.2.
    double Number() {
        std::string s;
        while (IsDigit(ch_) || ch_ == '.') {
            s += ch_;
            ch_ = Next();
        }
        if (ch_ == 'E' || ch_ == 'e') {
            const std::size_t markPos = pos_;
            const char markCh = ch_;
            std::string exponent = "E";
            char c = Next();
            if (c == '+' || c == '-') {
                exponent += c;
                c = Next();
            }
            if (IsDigit(c)) {
                while (IsDigit(c)) {
                    exponent += c;
                    c = Next();
                }
                s += exponent;
                ch_ = c;
            } else { // a letter after the number, not an exponent
                pos_ = markPos;
                ch_ = markCh;
            }
        }
        double v = 0;
        const std::errc ec = std::from_chars(s.data(), s.data() + s.size(), v).ec;
        if (ec == std::errc::result_out_of_range) {
            if (s.find("E-") != std::string::npos)
                return 0; // too small to hold
            throw TArithmeticError{};
        }
        return ec == std::errc{} ? v : 0; // "." alone reads as 0
    }

    // Skips up to and including the next "}" (or to the end). The text is
    // UTF-8, whose multi-byte characters never contain a "}" byte.
    void SkipComment() {
        while (pos_ < text_.size() && text_[pos_] != '}')
            ++pos_;
        if (pos_ < text_.size())
            ++pos_;
    }

    const std::string& text_;
    std::size_t& pos_;
    char ch_ = kEnd;
};

} // namespace

// ---- TExpressionParser ---------------------------------------------------------

bool TExpressionParser::Prepare(const std::string& text) {
    const std::string upper = UpperAscii(text);
    std::string out;
    std::string name;
    bool inName = false;
    for (const char c : upper) {
        if (c == '\0')
            continue;
        if (c == '[') {
            inName = true;
            name.clear();
        } else if (c == ']') {
            if (!inName)
                continue;
            inName = false;
            const TVariable* v = variables_.FindVariable(name);
            if (!v) {
                out += '0';
                continue;
            }
            if (Variable.Table.empty() && !v->Table.empty())
                Variable = *v;
            // A negative value goes in parenthesised so that it stays one
            // signed operand wherever it stands (10*[X], [X]^2).
            const std::string_view value = TrimBlanks(v->Value);
            if (!value.empty() && value.front() == '-')
                out.append("(").append(value).append(")");
            else
                out.append(value);
        } else if (inName) {
            name += c;
        } else {
            out += c;
        }
    }
    text_ = std::move(out);
    return Evaluate();
}

bool TExpressionParser::Evaluate() {
    pos_ = 0;
    try {
        value_ = TEvaluator(text_, pos_).Run();
        return true;
    } catch (const TArithmeticError&) {
        return false;
    }
}

double TExpressionParser::Result() const {
    return value_ > kResultCap ? 0 : value_;
}

// ---- TExpression ---------------------------------------------------------------

void TExpression::Check(TKVDataBase& db, const TCheckProgress& progress) {
    TCheckBase::Check(db, progress);
    TVariable result;
    try {
        const std::string& text = ConfigItem.Expression;
        const std::size_t eq = text.find('=');
        const std::string left = eq == std::string::npos ? std::string() : text.substr(0, eq);
        const std::string right = eq == std::string::npos ? std::string() : text.substr(eq + 1);

        double l = 0;
        {
            TExpressionParser parser(Context.variables);
            parser.Prepare(left);
            l = parser.Result();
            result = parser.Variable;
        }
        double r = 0;
        {
            TExpressionParser parser(Context.variables);
            parser.Prepare(right);
            r = parser.Result();
            if (result.Table.empty())
                result = parser.Variable;
        }
        if (std::fabs(l - r) > 0.5) {
            AddResult(result.Table, result.Item, CheckNumberText(l), CheckNumberText(r));
            WriteBack(result, r);
        }
    } catch (...) {
        throw std::runtime_error("检查" + ConfigItem.Description + "[" + result.Table + "]出错！");
    }
}

void TExpression::WriteBack(const TVariable& variable, double value) {
    const std::string table(TrimBlanks(variable.Table));
    const std::string name(TrimBlanks(variable.Name));
    if (table.empty() || name.empty() || !variable.Item)
        return;
    const auto setTotal = [&](bool allowed) {
        if (!allowed)
            return;
        if (auto* row = dynamic_cast<TOOUnitDataItem*>(variable.Item))
            row->R().Total = value;
    };
    if (table == "JZBF" || table == "JDBF" || table == "JSBF" || table == "LSBF") {
        auto* row = dynamic_cast<TFBFXDataItem*>(variable.Item);
        if (!row)
            return;
        if (name == table + ".JAHJ")
            row->R().Total = value;
        else if (name == table + ".SBHJ")
            row->R().EquipmentTotal = value;
    } else if (table == "GCHZ") {
        setTotal(true);
    } else if (table == "QTXM") {
        setTotal(name == "QTXM.HJ" || name == "QTXM.AQSGFHJ" || name == "QTXM.BXFHJ");
    } else if (table == "LXGZ") {
        setTotal(name == "LXGZ.HJ" || name == "LXGZ.RG" || name == "LXGZ.CL" || name == "LXGZ.JX");
    }
}

void RegisterExpressionChecks(TCheckFactory& factory) {
    for (int i = 1; i <= 100; ++i)
        factory.Register<TExpression>("Expression" + std::to_string(i));
}

} // namespace kv
