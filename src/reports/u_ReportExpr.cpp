// The report expression language: tokenizer, parser and the evaluation of
// memo texts; one grammar, one file.
#include "reports/u_ReportExpr.h"

#include "reports/u_ReportFormat.h"
#include "reports/u_ReportFunctions.h"
#include "reports/u_ReportValue.h"
#include "core/u_Codec.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <system_error>

namespace kv {
namespace {

using namespace expr;

// Nesting of parentheses and signs; deeper texts fail instead of exhausting
// the stack.
constexpr int kMaxDepth = 200;

// --- the parser ------------------------------------------------------------

// Recursive descent with Pascal's levels: relations, then + - or xor, then
// * / div mod and, then the signs and not. While `skip_` is set the parser
// only reads: the branch IIF does not take, the right side of a decided
// and/or and the arguments of aggregates are checked but not evaluated.
class TParser {
public:
    // `strict`: a bare name that is no variable, field or function is a
    // mistake rather than null (memo text, where "[见附件]" is meant as text).
    TParser(std::string_view text, IReportScope& scope, bool strict = false)
        : s_(text), scope_(scope), strict_(strict) {}

    TReportValue Run() {
        TReportValue v = Expression();
        SkipBlanks();
        if (pos_ < s_.size())
            FailAt(pos_, "多余的内容" + Quoted(s_.substr(pos_)));
        return v;
    }

private:
    enum class TRelation { None, Eq, Ne, Lt, Gt, Le, Ge };

    std::string_view s_;
    IReportScope& scope_;
    std::size_t pos_ = 0;
    bool strict_ = false;
    bool skip_ = false;
    int depth_ = 0;

    [[noreturn]] void FailAt(std::size_t at, const std::string& message) const {
        Fault(message + "（第 " + std::to_string(CharCount(s_.substr(0, at)) + 1) + " 个字符）");
    }

    void SkipBlanks() {
        while (pos_ < s_.size() && IsBlankChar(s_[pos_]))
            ++pos_;
    }

    char Peek() {
        SkipBlanks();
        return pos_ < s_.size() ? s_[pos_] : '\0';
    }

    bool Eat(char c) {
        if (Peek() != c || pos_ >= s_.size())
            return false;
        ++pos_;
        return true;
    }

    void Expect(char c) {
        if (!Eat(c))
            FailAt(pos_, std::string("缺少“") + c + "”");
    }

    bool EatWord(std::string_view word) {
        SkipBlanks();
        std::size_t end = pos_;
        while (end < s_.size() && IsNameChar(s_[end]))
            ++end;
        if (!EqualsNoCase(s_.substr(pos_, end - pos_), word))
            return false;
        pos_ = end;
        return true;
    }

    template <class F>
    TReportValue Skipped(bool skip, F&& parse) {
        const bool old = skip_;
        skip_ = old || skip;
        TReportValue v = parse();
        skip_ = old;
        return v;
    }

    TReportValue Expression() {
        TReportValue left = Simple();
        for (;;) {
            const TRelation op = Relation();
            if (op == TRelation::None)
                return left;
            const TReportValue right = Simple();
            if (skip_)
                continue;
            const int c = CompareValues(left, right);
            switch (op) {
            case TRelation::Eq:
                left = c == 0;
                break;
            case TRelation::Ne:
                left = c != 0;
                break;
            case TRelation::Lt:
                left = c < 0;
                break;
            case TRelation::Gt:
                left = c > 0;
                break;
            case TRelation::Le:
                left = c <= 0;
                break;
            default:
                left = c >= 0;
                break;
            }
        }
    }

    TRelation Relation() {
        const char c = Peek();
        const char d = pos_ + 1 < s_.size() ? s_[pos_ + 1] : '\0';
        if (c == '=') {
            ++pos_;
            return TRelation::Eq;
        }
        if (c == '<') {
            pos_ += d == '>' || d == '=' ? 2 : 1;
            return d == '>' ? TRelation::Ne : d == '=' ? TRelation::Le : TRelation::Lt;
        }
        if (c == '>') {
            pos_ += d == '=' ? 2 : 1;
            return d == '=' ? TRelation::Ge : TRelation::Gt;
        }
        return TRelation::None;
    }

    TReportValue Simple() {
        TReportValue left = Term();
        for (;;) {
            const char c = Peek();
            if (c == '+' || c == '-') {
                ++pos_;
                const TReportValue right = Term();
                if (!skip_)
                    left = c == '+' ? Add(left, right) : Arithmetic(left, right, '-');
            } else if (EatWord("or")) {
                left = Logical(left, '|');
            } else if (EatWord("xor")) {
                left = Logical(left, '^');
            } else {
                return left;
            }
        }
    }

    TReportValue Term() {
        TReportValue left = Factor();
        for (;;) {
            char op = Peek();
            if (op == '*' || op == '/')
                ++pos_;
            else if (EatWord("div"))
                op = 'd';
            else if (EatWord("mod"))
                op = 'm';
            else if (EatWord("and")) {
                left = Logical(left, '&');
                continue;
            } else
                return left;
            const TReportValue right = Factor();
            if (!skip_)
                left = Arithmetic(left, right, op);
        }
    }

    // The right side of and / or / xor. A yes/no left side that decides
    // the result leaves the right side unevaluated, so that
    // "(<X> <> 0) and (<Y> / <X> > 1)" is safe.
    TReportValue Logical(const TReportValue& left, char op) {
        const bool* yes = std::get_if<bool>(&left);
        const bool decided = !skip_ && yes && ((op == '&' && !*yes) || (op == '|' && *yes));
        const TReportValue right = Skipped(decided, [&] { return op == '&' ? Factor() : Term(); });
        if (skip_)
            return {};
        if (decided)
            return *yes;
        return Combine(left, right, op);
    }

    TReportValue Factor() {
        if (++depth_ > kMaxDepth)
            FailAt(pos_, "表达式嵌套太深");
        TReportValue v = Unary();
        --depth_;
        return v;
    }

    TReportValue Unary() {
        const char c = Peek();
        if (c == '-' || c == '+') {
            ++pos_;
            const TReportValue v = Factor();
            if (skip_)
                return {};
            const double x = ToNumber(v);
            return Checked(c == '-' ? -x : x);
        }
        if (EatWord("not")) {
            const TReportValue v = Factor();
            if (skip_)
                return {};
            if (std::holds_alternative<double>(v))
                return static_cast<double>(~ToInt(std::get<double>(v)));
            return !ToBool(v);
        }
        return Primary();
    }

    TReportValue Primary() {
        const char c = Peek();
        if (pos_ >= s_.size())
            FailAt(pos_, "缺少运算对象");
        if (IsDigit(c))
            return Number();
        if (c == '\'' || c == '#')
            return StringLiteral();
        if (c == '(' || c == '[') {
            ++pos_;
            TReportValue v = Expression();
            Expect(c == '(' ? ')' : ']');
            return v;
        }
        if (c == '<')
            return Reference();
        if (IsNameStart(c))
            return Name();
        FailAt(pos_, "无法识别的" + Quoted(CharAt(s_, pos_)));
    }

    TReportValue Number() {
        const std::size_t begin = pos_;
        const auto digits = [&] {
            while (pos_ < s_.size() && IsDigit(s_[pos_]))
                ++pos_;
        };
        digits();
        if (pos_ + 1 < s_.size() && s_[pos_] == '.' && IsDigit(s_[pos_ + 1])) {
            ++pos_;
            digits();
        }
        if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
            std::size_t e = pos_ + 1;
            if (e < s_.size() && (s_[e] == '+' || s_[e] == '-'))
                ++e;
            if (e < s_.size() && IsDigit(s_[e])) {
                pos_ = e;
                digits();
            }
        }
        double v = 0;
        const auto [end, ec] = std::from_chars(s_.data() + begin, s_.data() + pos_, v);
        if (ec != std::errc() || end != s_.data() + pos_ || !std::isfinite(v))
            FailAt(begin, "数值" + Quoted(s_.substr(begin, pos_ - begin)) + "超出范围");
        return v;
    }

    // 'text' with '' for a quote, #13 / #$0D character codes, run together.
    TReportValue StringLiteral() {
        std::string out;
        for (;;) {
            if (pos_ < s_.size() && s_[pos_] == '\'') {
                out += Enclosed("字符串缺少结束的单引号");
            } else if (pos_ < s_.size() && s_[pos_] == '#') {
                const std::size_t start = pos_++;
                const bool hex = pos_ < s_.size() && s_[pos_] == '$';
                if (hex)
                    ++pos_;
                const std::size_t digitsStart = pos_;
                while (pos_ < s_.size() && std::isxdigit(static_cast<unsigned char>(s_[pos_])) &&
                       (hex || IsDigit(s_[pos_])))
                    ++pos_;
                unsigned long code = 0;
                const auto read = std::from_chars(s_.data() + digitsStart, s_.data() + pos_, code, hex ? 16 : 10);
                if (pos_ == digitsStart || read.ec != std::errc() || code > 0x10FFFF)
                    FailAt(start, "字符编码" + Quoted(s_.substr(start, pos_ - start)) + "无效");
                AppendUtf8(static_cast<char32_t>(code), out);
            } else {
                return out;
            }
        }
    }

    // A double-quoted name at the position ("" for a quote inside).
    std::string QuotedName() { return Enclosed("名称缺少结束的双引号"); }

    // The text between the quote at the position and its closing twin; a
    // doubled quote inside stands for one. `unclosed` when there is none.
    std::string Enclosed(const char* unclosed) {
        const std::size_t start = pos_;
        const char quote = s_[pos_++];
        std::string text;
        for (;;) {
            if (pos_ >= s_.size())
                FailAt(start, unclosed);
            const char c = s_[pos_++];
            if (c != quote) {
                text += c;
            } else if (pos_ < s_.size() && s_[pos_] == quote) {
                text += quote;
                ++pos_;
            } else {
                return text;
            }
        }
    }

    // An unknown data set, field or variable is null: the memo shows nothing.
    TReportValue FieldValue(std::string_view dataSet, std::string_view field) {
        TReportValue v;
        if (skip_ || !scope_.Field(dataSet, field, v))
            return {};
        return v;
    }

    TReportValue VariableValue(std::string_view name) {
        TReportValue v;
        if (skip_ || !scope_.Variable(name, v))
            return {};
        return v;
    }

    // <DS."Field">, <DS.Field> or <Variable>.
    TReportValue Reference() {
        const std::size_t start = pos_++;
        const std::size_t nameStart = pos_;
        while (pos_ < s_.size() && s_[pos_] != '>' && s_[pos_] != '"')
            ++pos_;
        if (pos_ >= s_.size())
            FailAt(start, "“<”缺少对应的“>”");
        if (s_[pos_] == '"') {
            std::string_view dataSet = TrimBlanks(s_.substr(nameStart, pos_ - nameStart));
            if (dataSet.size() < 2 || dataSet.back() != '.')
                FailAt(start, "字段应写作 <数据集.\"字段\">");
            dataSet = TrimBlanks(dataSet.substr(0, dataSet.size() - 1));
            const std::string field = QuotedName();
            if (!Eat('>'))
                FailAt(start, "“<”缺少对应的“>”");
            return FieldValue(dataSet, field);
        }
        const std::string_view name = TrimBlanks(s_.substr(nameStart, pos_ - nameStart));
        ++pos_;
        if (name.empty())
            FailAt(start, "“<>”中缺少名称");
        const auto dot = name.find('.');
        if (!skip_ && dot != std::string_view::npos && dot > 0 && dot + 1 < name.size()) {
            TReportValue v;
            if (scope_.Field(TrimBlanks(name.substr(0, dot)), TrimBlanks(name.substr(dot + 1)), v))
                return v;
        }
        return VariableValue(name);
    }

    // A function call, DS."Field", DS.Field, True/False or a variable.
    TReportValue Name() {
        const std::size_t start = pos_;
        while (pos_ < s_.size() && IsNameChar(s_[pos_]))
            ++pos_;
        if (pos_ < s_.size() && s_[pos_] == '#') // Page#, Line#, TotalPages#
            ++pos_;
        const std::string_view name = s_.substr(start, pos_ - start);
        if (pos_ + 1 < s_.size() && s_[pos_] == '.' && (s_[pos_ + 1] == '"' || IsNameStart(s_[pos_ + 1]))) {
            ++pos_;
            std::string field;
            if (s_[pos_] == '"') {
                field = QuotedName();
            } else {
                const std::size_t b = pos_;
                while (pos_ < s_.size() && IsNameChar(s_[pos_]))
                    ++pos_;
                field = s_.substr(b, pos_ - b);
            }
            return FieldValue(name, field);
        }
        if (Peek() == '(')
            return Call(name, start);
        if (EqualsNoCase(name, "True"))
            return true;
        if (EqualsNoCase(name, "False"))
            return false;
        if (IsOperatorWord(name))
            FailAt(start, "缺少运算对象");
        if (skip_)
            return {};
        TReportValue v;
        if (scope_.Variable(name, v))
            return v;
        // Date, Now, Time without parentheses when no variable has the name.
        if (const TFunction* f = FindFunction(name))
            return Invoke(*f, name, {}, start);
        if (strict_)
            FailAt(start, "未知的名称" + Quoted(name));
        return {};
    }

    TReportValue Call(std::string_view name, std::size_t start) {
        const std::string upper = UpperAscii(name);
        Expect('(');
        if (upper == "IIF")
            return Iif();
        if (upper == "FORMAT")
            return FormatCall();
        if (IsAggregate(upper))
            return AggregateCall(upper);
        const TFunction* f = FindFunction(upper);
        if (!f)
            FailAt(start, "未知的函数" + Quoted(name));
        TArgs args;
        if (!Eat(')')) {
            do
                args.push_back(Expression());
            while (Eat(','));
            Expect(')');
        }
        return Invoke(*f, name, args, start);
    }

    TReportValue Invoke(const TFunction& f, std::string_view name, const TArgs& args, std::size_t start) {
        const int n = static_cast<int>(args.size());
        if (n < f.minArgs || n > f.maxArgs) {
            std::string need = f.minArgs == f.maxArgs ? std::to_string(f.minArgs)
                                                      : std::to_string(f.minArgs) + " 到 " + std::to_string(f.maxArgs);
            FailAt(start, "函数" + Quoted(name) + "需要 " + need + " 个参数");
        }
        if (skip_)
            return {};
        try {
            return f.body(args);
        } catch (const std::invalid_argument& e) {
            Fault(std::string(name) + "：" + e.what());
        }
    }

    // IIF(condition, a, b): only the branch taken is evaluated.
    TReportValue Iif() {
        const TReportValue condition = Expression();
        Expect(',');
        const bool yes = !skip_ && ToBool(condition);
        const TReportValue a = Skipped(!yes, [&] { return Expression(); });
        Expect(',');
        const TReportValue b = Skipped(yes, [&] { return Expression(); });
        Expect(')');
        if (skip_)
            return {};
        return yes ? a : b;
    }

    // Format(format, [a, b, ...]); a single argument may go without brackets.
    TReportValue FormatCall() {
        const TReportValue format = Expression();
        Expect(',');
        TArgs args;
        if (Eat('[')) {
            if (!Eat(']')) {
                do
                    args.push_back(Expression());
                while (Eat(','));
                Expect(']');
            }
        } else {
            args.push_back(Expression());
        }
        Expect(')');
        if (skip_)
            return {};
        return FormatValues(ToText(format), args);
    }

    // The text of the next argument, read but not evaluated.
    std::string_view ArgumentText() {
        SkipBlanks();
        const std::size_t begin = pos_;
        Skipped(true, [&] { return Expression(); });
        return TrimBlanks(s_.substr(begin, pos_ - begin));
    }

    // SUM/AVG/MIN/MAX/COUNT(expression[, band[, flags]]) and COUNT(band):
    // the engine gets the argument's text and evaluates it per row. Where
    // it cannot aggregate, the value is null.
    TReportValue AggregateCall(const std::string& function) {
        std::string expression(ArgumentText());
        std::string band;
        bool hasBand = false;
        int flags = 0;
        if (Eat(',')) {
            band = BandName(ArgumentText());
            hasBand = true;
            if (Eat(',')) {
                const TReportValue v = Expression();
                if (!skip_)
                    flags = static_cast<int>(std::clamp<std::int64_t>(ToInt(ToNumber(v)), -65536, 65536));
            }
        }
        Expect(')');
        if (function == "COUNT" && !hasBand) {
            band = BandName(expression);
            expression.clear();
        }
        TReportValue out;
        if (skip_ || !scope_.Aggregate(function, expression, band, flags, out))
            return {};
        return out;
    }
};

// The index of the "]" that closes the "[" at `open`; npos when none.
// Quotes hide brackets.
std::size_t ClosingBracket(std::string_view text, std::size_t open) {
    int depth = 0;
    char quote = 0;
    for (std::size_t i = open; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '[') {
            ++depth;
        } else if (c == ']' && --depth == 0) {
            return i;
        }
    }
    return std::string_view::npos;
}

// Where the " #" of an inline format starts in the text of a bracket;
// npos when there is none. A "#" right after an operator is a character
// code ('a' + #13), not a format.
std::size_t InlineFormatStart(std::string_view inner) {
    int depth = 0;
    char quote = 0;
    for (std::size_t i = 0; i + 2 < inner.size(); ++i) {
        const char c = inner[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '(' || c == '[') {
            ++depth;
        } else if (c == ')' || c == ']') {
            --depth;
        } else if (c == ' ' && inner[i + 1] == '#' && depth == 0) {
            const std::string_view before = TrimBlanks(inner.substr(0, i));
            if (!before.empty() && std::strchr("+-*/=(,[", before.back()) == nullptr)
                return i;
        }
    }
    return std::string_view::npos;
}

TReportValue EvaluateStrict(std::string_view text, IReportScope& scope) {
    try {
        return TParser(text, scope, true).Run();
    } catch (const TExprFault& e) {
        throw EReportExprError("报表表达式" + Quoted(text) + "有误：" + e.what());
    }
}

// One bracket's text: the expression and, after " #", a letter for the kind
// of format and the format: "n%2.2f", "n#,##0.00", "dyyyy-mm-dd". Templates
// also write other characters there ("#9,##0.00"); they count as numeric.
std::string ExpandExpression(std::string_view inner, IReportScope& scope, const TMemoFormat& memoFormat) {
    const std::size_t at = InlineFormatStart(inner);
    if (at == std::string_view::npos)
        return MemoValueText(EvaluateStrict(inner, scope), memoFormat);
    const TReportValue value = EvaluateStrict(inner.substr(0, at), scope);
    const char kind = LowerChar(inner[at + 2]);
    const std::string_view format = inner.substr(at + 3);
    if (kind == 'd')
        return DateTimeText(format, value);
    return ReportValueText(value, format);
}

} // namespace

TReportValue EvaluateReportExpression(std::string_view text, IReportScope& scope) {
    try {
        return TParser(text, scope).Run();
    } catch (const TExprFault& e) {
        throw EReportExprError("报表表达式" + Quoted(text) + "有误：" + e.what());
    }
}

std::string ExpandReportText(std::string_view text, IReportScope& scope, const TMemoFormat& format) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t open = text.find('[', i);
        if (open == std::string_view::npos) {
            out.append(text.substr(i));
            break;
        }
        out.append(text.substr(i, open - i));
        const std::size_t close = ClosingBracket(text, open);
        if (close == std::string_view::npos) {
            // A "[" without its "]" is text.
            out += '[';
            i = open + 1;
            continue;
        }
        const std::string_view inner = text.substr(open + 1, close - open - 1);
        if (IsBlank(inner)) {
            out.append(text.substr(open, close - open + 1));
        } else {
            try {
                out += ExpandExpression(inner, scope, format);
            } catch (const EReportExprError& e) {
                out.append(text.substr(open, close - open + 1));
                scope.Note(std::string(e.what()) + "，按原文打印");
            }
        }
        i = close + 1;
    }
    return out;
}

} // namespace kv
