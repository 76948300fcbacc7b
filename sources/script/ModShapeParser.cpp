// The modulation-shape grammar, by recursive descent. Statement and block lists
// are loops, so long texts use no stack; only nesting does, and that is capped.
// Conditions and reals are the same 32-bit values, so each operator takes
// either: a comparison can be assigned and `not` applies to a number.

#include "script/BModShapeProgram.h"

namespace {

// Levels are counted by Enter: one for each open 'if', each ParseOr in progress, and each 'not' or
// unary minus. A number in 299 pairs of parentheses takes 300 levels and passes; one more pair
// fails.
constexpr int32_t kMaxModNesting = 300;

// Works with one token of look-ahead: a Parse method finds its first token in token_ and, on
// success, leaves the token after its construct there. Errors travel through program_ rather than
// through return values, so the loops rely on Failed() being true once ReportError has been
// called; otherwise ParseText would meet the same bad token for ever.
class ModShapeParser {
public:
    ModShapeParser(BModShapeProgram& program, ModScanner& scanner) : program_(program), scanner_(scanner) { Advance(); }

    // Returns 0 when the text was read to its end, 1 after a failure and 2 when the nesting cap
    // was hit. A text without any block gives 0.
    int32_t ParseText()
    {
        while (!Stopped() && token_ != ModScanner::kEnd) {
            if (token_ == ModScanner::kEndOfLine) {
                Advance();
                continue;
            }
            ParseBlock();
        }
        // Tested first, because hitting the cap also marks the program as failed and would
        // otherwise give 1.
        if (exhausted_)
            return 2;
        return Stopped() ? 1 : 0;
    }

private:
    void Advance() { token_ = scanner_.NextToken(value_); }
    bool Stopped() const { return program_.Failed(); }
    void Fail(const char* message) { program_.ReportError(message); }
    bool Expect(int32_t token, const char* message)
    {
        if (Stopped())
            return false;
        if (token_ != token) {
            Fail(message);
            return false;
        }
        Advance();
        return true;
    }

    void ParseBlock()
    {
        if (!Expect(ModScanner::kOn, "syntax error"))
            return;
        char kind = 0;
        switch (token_) {
        case ModScanner::kInit: kind = 'i'; break;
        case ModScanner::kModulate: kind = 'm'; break;
        case ModScanner::kNote: kind = 'n'; break;
        case ModScanner::kRelease: kind = 'r'; break;
        default: Fail("syntax error"); return;
        }
        Advance();
        int32_t count = 0;
        ModPStatement* list = ParseStatements(count);
        // The line end after the block's head counts as an empty statement, so a block with
        // nothing but that line end is accepted. Only 'end' on the same line as the head leaves
        // the count at 0.
        if (count == 0 && !Stopped())
            Fail("syntax error");
        // The block is stored only after its whole closing line, line end included; kEnd straight
        // after 'end on' is a syntax error.
        if (Expect(ModScanner::kEndWord, "syntax error") && Expect(ModScanner::kOn, "syntax error") &&
            Expect(ModScanner::kEndOfLine, "syntax error"))
            program_.StoreBlock(list, kind);
    }

    // Statements up to 'end' or 'else'; count includes empty lines.
    ModPStatement* ParseStatements(int32_t& count)
    {
        ModPStatement* list = nullptr;
        // Stopping at kEnd as well lets a missing 'end' surface in the caller's Expect. The loop
        // always finishes, since ParseStatement either takes a token or fails.
        while (!Stopped() && token_ != ModScanner::kEndWord && token_ != ModScanner::kElse &&
               token_ != ModScanner::kEnd) {
            ModPStatement* s = ParseStatement();
            ++count;
            // An empty line gives a null statement, so AppendStatements has to accept null as the
            // list and as the addition.
            list = BModShapeProgram::AppendStatements(list, s);
        }
        return Stopped() ? nullptr : list;
    }

    ModPStatement* ParseStatement()
    {
        switch (token_) {
        case ModScanner::kEndOfLine: Advance(); return nullptr;
        case ModScanner::kRegister: return ParseRegisterStatement();
        case ModScanner::kMakeTable: {
            Advance();
            if (!Expect('(', "syntax error") || token_ != ModScanner::kRegister) {
                Fail("syntax error");
                return nullptr;
            }
            // value_ belongs to the token in token_, so the register is copied before Advance
            // reads the next one.
            const int32_t reg = value_.reg;
            Advance();
            if (!Expect(')', "syntax error") || !Expect(ModScanner::kEndOfLine, "syntax error"))
                return nullptr;
            return program_.NewMakeTable(reg);
        }
        case ModScanner::kHasTail: {
            Advance();
            if (!Expect('(', "syntax error"))
                return nullptr;
            const ModPExpression* value = ParseReal();
            // After a failure ParseReal may give null, but Expect refuses every token once the
            // program has failed, so no node is made from it.
            if (!Expect(')', "syntax error") || !Expect(ModScanner::kEndOfLine, "syntax error"))
                return nullptr;
            return program_.NewHasTail(value);
        }
        case ModScanner::kIf: return ParseIf();
        default: Fail("syntax error"); return nullptr;
        }
    }

    ModPStatement* ParseRegisterStatement()
    {
        const int32_t reg = value_.reg;
        Advance();
        // The token after the register decides: '[' makes a table write, anything else must be
        // ':='.
        if (token_ == '[') {
            Advance();
            const ModPExpression* position = ParseReal();
            if (!Expect(']', "syntax error") || !Expect(ModScanner::kAssign, "':=' expected"))
                return nullptr;
            const ModPExpression* value = ParseReal();
            if (!Expect(ModScanner::kEndOfLine, "newline expected"))
                return nullptr;
            return program_.NewTableWrite(reg, position, value);
        }
        if (!Expect(ModScanner::kAssign, "':=' expected"))
            return nullptr;
        const ModPExpression* value = ParseReal();
        if (!Expect(ModScanner::kEndOfLine, "newline expected"))
            return nullptr;
        return program_.NewAssignment(reg, value);
    }

    ModPStatement* ParseIf()
    {
        // The failure returns below skip Leave. That leaves depth_ too high, but nothing further
        // is parsed after a failure.
        if (!Enter())
            return nullptr;
        Advance();
        if (!Expect('(', "'(' expected"))
            return nullptr;
        // Checked up front so that an empty or misplaced condition gets its own message instead of
        // the general one from ParsePrimary.
        if (!StartsExpression()) {
            Fail("boolean expression expected");
            return nullptr;
        }
        const ModPExpression* condition = ParseOr();
        if (!Expect(')', "')' expected"))
            return nullptr;
        // As in a block, the line end after ')' counts, so an empty branch on lines of its own
        // passes, while 'else' straight after ')' fails.
        int32_t count = 0;
        ModPStatement* thenList = ParseStatements(count);
        if (count == 0 && !Stopped())
            Fail("statement(s) expected");
        ModPStatement* elseList = nullptr;
        // A nested 'if' takes everything up to its own 'end if', so an 'else' seen here belongs to
        // this one. A second 'else' ends the list below and fails as a missing 'end if'.
        if (!Stopped() && token_ == ModScanner::kElse) {
            Advance();
            count = 0;
            elseList = ParseStatements(count);
            if (count == 0 && !Stopped())
                Fail("statement(s) expected");
            if (!Expect(ModScanner::kEndWord, "'end if' expected"))
                return nullptr;
        } else if (!Expect(ModScanner::kEndWord, "'else' or 'end if' expected")) {
            return nullptr;
        }
        if (!Expect(ModScanner::kIf, "'end if' expected") || !Expect(ModScanner::kEndOfLine, "newline expected"))
            return nullptr;
        Leave();
        return program_.NewIf(condition, thenList, elseList);
    }

    bool Enter()
    {
        if (++depth_ > kMaxModNesting) {
            exhausted_ = true;
            Fail("memory exhausted");
            return false;
        }
        return true;
    }
    void Leave() { --depth_; }

    // Must list each token that ParseNot, ParseUnary or ParsePrimary can begin with. A function
    // added to FunctionCode but not here would be refused at the start of an 'if' condition, yet
    // work elsewhere.
    bool StartsExpression() const
    {
        switch (token_) {
        case ModScanner::kNumber:
        case ModScanner::kRegister:
        case ModScanner::kNot:
        case ModScanner::kCubic:
        case ModScanner::kTable:
        case ModScanner::kInvertFlip:
        case ModScanner::kInvertNegate:
        case ModScanner::kRangeBipolar:
        case ModScanner::kRangeUnipolar:
        case ModScanner::kAbs:
        case ModScanner::kUnitToEnvAttack:
        case ModScanner::kEnvAttackToUnit:
        case ModScanner::kUnitToEnvDecay:
        case ModScanner::kEnvDecayToUnit:
        case ModScanner::kInvert:
        case '(':
        case '-': return true;
        default: return false;
        }
    }

    const ModPExpression* ParseReal() { return ParseOr(); }

    // The right operand is parsed while the arguments are evaluated, so the test here already sees
    // its failure and no node gets a null operand.
    const ModPExpression* Combine(const ModPExpression* left, const ModPExpression* right, char code)
    {
        return Stopped() ? nullptr : program_.NewBinary(left, right, code);
    }

    // The loosest level, and the one that parentheses, function arguments and table positions come
    // back to; its Enter therefore caps all of them. Since 'and' is read one level down, 1 or 0
    // and 0 groups as 1 or (0 and 0).
    const ModPExpression* ParseOr()
    {
        if (!Enter())
            return nullptr;
        const ModPExpression* left = ParseAnd();
        while (!Stopped() && token_ == ModScanner::kOr) {
            Advance();
            left = Combine(left, ParseAnd(), '|');
        }
        Leave();
        return left;
    }

    const ModPExpression* ParseAnd()
    {
        const ModPExpression* left = ParseNot();
        while (!Stopped() && token_ == ModScanner::kAnd) {
            Advance();
            left = Combine(left, ParseNot(), '&');
        }
        return left;
    }

    // Binds looser than a comparison: not 1 < 2 negates the result of 1 < 2. For the same reason 1
    // + not 2 is a syntax error unless the 'not' stands in parentheses.
    const ModPExpression* ParseNot()
    {
        if (token_ != ModScanner::kNot)
            return ParseComparison();
        if (!Enter())
            return nullptr;
        Advance();
        const ModPExpression* operand = ParseNot();
        Leave();
        return Stopped() ? nullptr : program_.NewUnary(operand, '!');
    }

    // Takes one comparison at most. In 1 < 2 < 3 the second '<' is left to the caller, which fails
    // on it; (1 < 2) < 3 is accepted.
    const ModPExpression* ParseComparison()
    {
        const ModPExpression* left = ParseAdditive();
        char code = 0;
        switch (token_) {
        case '<': code = '<'; break;
        case '>': code = '>'; break;
        case '=': code = '='; break;
        case '#': code = '#'; break;
        case ModScanner::kGreaterEqual: code = 'g'; break;
        case ModScanner::kLessEqual: code = 'l'; break;
        default: return left;
        }
        Advance();
        return Combine(left, ParseAdditive(), code);
    }

    // The loop groups from the left: 8 - 3 - 2 becomes (8 - 3) - 2, which is 3. The token's own
    // character serves as the operator code.
    const ModPExpression* ParseAdditive()
    {
        const ModPExpression* left = ParseTerm();
        while (!Stopped() && (token_ == '+' || token_ == '-')) {
            const char code = static_cast<char>(token_);
            Advance();
            left = Combine(left, ParseTerm(), code);
        }
        return left;
    }

    const ModPExpression* ParseTerm()
    {
        const ModPExpression* left = ParseUnary();
        while (!Stopped() && (token_ == '*' || token_ == '/')) {
            const char code = static_cast<char>(token_);
            Advance();
            left = Combine(left, ParseUnary(), code);
        }
        return left;
    }

    // Binds tighter than '*', so -2 * 3 is (-2) * 3, and 2 * -3 needs no parentheses. It calls
    // itself for a repeated minus without passing ParseOr, hence its own Enter.
    const ModPExpression* ParseUnary()
    {
        if (token_ != '-')
            return ParsePrimary();
        if (!Enter())
            return nullptr;
        Advance();
        const ModPExpression* operand = ParseUnary();
        Leave();
        return Stopped() ? nullptr : program_.NewUnary(operand, '-');
    }

    // 0 means that the token is no one-operand function; ParsePrimary tests the code as a
    // condition, so no function may use 0.
    static char FunctionCode(int32_t token)
    {
        switch (token) {
        case ModScanner::kCubic: return 'c';
        case ModScanner::kInvertFlip: return 'f';
        case ModScanner::kInvertNegate: return 'n';
        case ModScanner::kRangeBipolar: return 'b';
        case ModScanner::kRangeUnipolar: return 'u';
        case ModScanner::kAbs: return 'a';
        case ModScanner::kUnitToEnvAttack: return '1';
        case ModScanner::kEnvAttackToUnit: return '2';
        case ModScanner::kUnitToEnvDecay: return '3';
        case ModScanner::kEnvDecayToUnit: return '4';
        default: return 0;
        }
    }

    const ModPExpression* ParsePrimary()
    {
        if (Stopped())
            return nullptr;
        const int32_t token = token_;
        if (token == ModScanner::kNumber) {
            const float number = value_.number;
            Advance();
            return program_.NewConstant(number);
        }
        if (token == ModScanner::kRegister) {
            const int32_t reg = value_.reg;
            Advance();
            return program_.NewRegisterRead(reg);
        }
        if (token == '(') {
            Advance();
            const ModPExpression* inner = ParseOr();
            if (!Expect(')', "syntax error"))
                return nullptr;
            // Parentheses make no node of their own; they only shape the tree.
            return inner;
        }
        // Takes empty parentheses; an operand between them is a syntax error.
        if (token == ModScanner::kInvert) {
            Advance();
            if (!Expect('(', "syntax error") || !Expect(')', "syntax error"))
                return nullptr;
            return program_.NewInvertSign();
        }
        if (token == ModScanner::kTable) {
            Advance();
            if (!Expect('(', "syntax error"))
                return nullptr;
            // The first argument must be a bare register token; even a register in parentheses is
            // refused.
            if (token_ != ModScanner::kRegister) {
                Fail("syntax error");
                return nullptr;
            }
            const int32_t reg = value_.reg;
            Advance();
            if (!Expect(',', "syntax error"))
                return nullptr;
            const ModPExpression* position = ParseReal();
            if (!Expect(')', "syntax error"))
                return nullptr;
            return program_.NewTableRead(reg, position);
        }
        if (const char code = FunctionCode(token)) {
            Advance();
            if (!Expect('(', "syntax error"))
                return nullptr;
            const ModPExpression* operand = ParseReal();
            if (!Expect(')', "syntax error"))
                return nullptr;
            return program_.NewUnary(operand, code);
        }
        Fail("syntax error");
        return nullptr;
    }

    BModShapeProgram& program_;
    ModScanner& scanner_;
    int32_t token_ = ModScanner::kEnd;
    ModScanner::Value value_;
    // Enter calls not yet matched by Leave; back at 0 after each block that parses without
    // failure.
    int32_t depth_ = 0;
    bool exhausted_ = false;
};

} // namespace

// The parser's constructor already reads a token, so the scanner must stand at the start of the
// text before this call.
int32_t ParseModScript(BModShapeProgram& program, ModScanner& scanner)
{
    ModShapeParser parser(program, scanner);
    return parser.ParseText();
}
