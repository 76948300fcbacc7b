// The abstract root of every generated scanner, and the per-prefix class that the
// generator's C++ skeleton implements. Include it with yyFlexLexer defined to the
// scanner's prefixed name (for example Ts2PatchFlexLexer); the root is declared once.

#ifndef TESSARO_FLEXLEXER_ROOT
#define TESSARO_FLEXLEXER_ROOT

#include <iostream>

extern "C++" {

struct yy_buffer_state;
typedef int yy_state_type;

// Lets callers drive a scanner without knowing its prefix. The generated class fills in the pure
// virtuals, while the match, its length, the line number and the debug flag live here, where the
// plain accessors read them.
class FlexLexer {
public:
  virtual ~FlexLexer() {}

  // The text lies in the scanner's own buffer, and by flex's rules it holds only until the next
  // yylex call. Copy it to keep it.
  const char* YYText() const { return yytext; }
  int YYLeng() const { return yyleng; }

  virtual void yy_switch_to_buffer(yy_buffer_state* new_buffer) = 0;
  virtual yy_buffer_state* yy_create_buffer(std::istream* s, int size) = 0;
  virtual yy_buffer_state* yy_create_buffer(std::istream& s, int size) = 0;
  virtual void yy_delete_buffer(yy_buffer_state* b) = 0;
  virtual void yyrestart(std::istream* s) = 0;
  virtual void yyrestart(std::istream& s) = 0;

  virtual int yylex() = 0;

  // The streams are switched first, so this scan already reads new_in. The yylex() declared in
  // yyFlexLexer hides both overloads with streams, so call them through a FlexLexer pointer or
  // reference.
  int yylex(std::istream& new_in, std::ostream& new_out) {
    switch_streams(new_in, new_out);
    return yylex();
  }
  int yylex(std::istream* new_in, std::ostream* new_out = nullptr) {
    switch_streams(new_in, new_out);
    return yylex();
  }

  virtual void switch_streams(std::istream* new_in, std::ostream* new_out) = 0;
  virtual void switch_streams(std::istream& new_in, std::ostream& new_out) = 0;

  int lineno() const { return yylineno; }
  int debug() const { return yy_flex_debug; }
  void set_debug(int flag) { yy_flex_debug = flag; }

protected:
  char* yytext = nullptr;
  int yyleng = 0;
  int yylineno = 1;
  int yy_flex_debug = 0;
};

}  // extern "C++"

#endif  // TESSARO_FLEXLEXER_ROOT

// The generated class, once per prefix: each scanner defines yyFlexLexer to its own name
// before including this header.
#if defined(yyFlexLexer) || !defined(yyFlexLexerOnce)

#ifndef yyFlexLexerOnce
#define yyFlexLexerOnce
#endif

extern "C++" {

// With yyFlexLexer defined, each inclusion declares the class again, so one source file must
// change the macro between two scanners. Without it, only the first inclusion declares anything.
class yyFlexLexer : public FlexLexer {
public:
  explicit yyFlexLexer(std::istream& arg_yyin, std::ostream& arg_yyout);
  explicit yyFlexLexer(std::istream* arg_yyin = nullptr, std::ostream* arg_yyout = nullptr);

private:
  void ctor_common();

public:
  ~yyFlexLexer() override;

  void yy_switch_to_buffer(yy_buffer_state* new_buffer) override;
  yy_buffer_state* yy_create_buffer(std::istream* s, int size) override;
  yy_buffer_state* yy_create_buffer(std::istream& s, int size) override;
  void yy_delete_buffer(yy_buffer_state* b) override;
  void yyrestart(std::istream* s) override;
  void yyrestart(std::istream& s) override;

  void yypush_buffer_state(yy_buffer_state* new_buffer);
  void yypop_buffer_state();

  int yylex() override;
  void switch_streams(std::istream& new_in, std::ostream& new_out) override;
  void switch_streams(std::istream* new_in = nullptr, std::ostream* new_out = nullptr) override;
  // In flex, a non-zero answer at the end of input ends the scan, and zero means that more input
  // has been set up.
  virtual int yywrap();

protected:
  // Override this to feed the scanner from elsewhere: put at most max_size characters into buf and
  // return how many, with 0 for the end of input.
  virtual int LexerInput(char* buf, int max_size);
  virtual void LexerOutput(const char* buf, int size);
  virtual void LexerError(const char* msg);

  void yyunput(int c, char* buf_ptr);
  int yyinput();

  void yy_load_buffer_state();
  void yy_init_buffer(yy_buffer_state* b, std::istream& s);
  void yy_flush_buffer(yy_buffer_state* b);

  int yy_start_stack_ptr;
  int yy_start_stack_depth;
  int* yy_start_stack;

  void yy_push_state(int new_state);
  void yy_pop_state();
  int yy_top_state();

  yy_state_type yy_get_previous_state();
  yy_state_type yy_try_NUL_trans(yy_state_type current_state);
  int yy_get_next_buffer();

  // Both start on a null stream buffer, so they are in a bad state until one is attached. Streams
  // cannot be copied, so these can only share a caller's buffer, which must then outlive the scan.
  std::istream yyin{nullptr};
  std::ostream yyout{nullptr};

  // flex ends yytext by writing a zero over the character after the match, and holds the
  // overwritten one here until it is put back.
  char yy_hold_char;
  int yy_n_chars;
  char* yy_c_buf_p;
  int yy_init;
  int yy_start;
  int yy_did_buffer_switch_on_eof;

  size_t yy_buffer_stack_top;
  size_t yy_buffer_stack_max;
  yy_buffer_state** yy_buffer_stack;
  void yyensure_buffer_stack();

  yy_state_type yy_last_accepting_state;
  char* yy_last_accepting_cpos;

  yy_state_type* yy_state_buf;
  yy_state_type* yy_state_ptr;

  char* yy_full_match;
  int* yy_full_state;
  int yy_full_lp;

  int yy_lp;
  int yy_looking_for_trail_begin;

  int yy_more_flag;
  int yy_more_len;
  int yy_more_offset;
  int yy_prev_more_offset;
};

}  // extern "C++"

#endif
