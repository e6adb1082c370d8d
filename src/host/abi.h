/* The one layout that the Rust host (src/host/abi.rs) and the C++ core share.
 *
 * The host flattens the macro input into `at_v2_input_token` records (a group
 * is followed by its content) and calls `at_v2_expand` once per invocation.
 * The core answers with a list of stream definitions: each is a run of items
 * closed by AT_OUT_END and gets the next stream id; groups and splices refer to
 * streams defined before them, so shared token runs cross the boundary once.
 * The core allocates the answer and frees it in `at_v2_free`.
 *
 * Changing anything here means bumping the `v2` in every symbol name. */
#ifndef ALL_TUPLES_HOST_ABI_H
#define ALL_TUPLES_HOST_ABI_H

#include <stdint.h>

#ifdef __cplusplus
#define AT_NOEXCEPT noexcept
extern "C" {
#else
#define AT_NOEXCEPT
#endif

/* Which of the three macros is expanding. */
enum { AT_ALL_TUPLES = 0, AT_ALL_TUPLES_ENUMERATED = 1, AT_ALL_TUPLES_WITH_SIZE = 2 };

/* Kinds of input records. */
enum { AT_IDENT = 0, AT_PUNCT = 1, AT_LITERAL = 2, AT_GROUP = 3 };

/* Group delimiters, in and out. */
enum { AT_PARENTHESIS = 0, AT_BRACE = 1, AT_BRACKET = 2, AT_NO_DELIMITER = 3 };

/* Punctuation spacing, in and out. */
enum { AT_ALONE = 0, AT_JOINT = 1 };

/* The span handle that stands for the call site; others index the host's table. */
#define AT_CALL_SITE UINT32_MAX

/* One token tree of the input; its text is a range of the input text buffer. */
typedef struct at_v2_input_token {
  uint64_t text_offset;  /* rendering: identifier with `r#` kept, punct char, literal as written */
  uint64_t text_len;
  uint64_t tree_len;     /* groups: number of records of the content that follow */
  uint32_t span;         /* handle into the host's span table */
  uint8_t kind;          /* AT_IDENT ... AT_GROUP */
  uint8_t spacing;       /* punct */
  uint8_t delimiter;     /* group */
} at_v2_input_token;

/* What the core asks the host about input record `token` while it formats a
 * message, and only then: computing these for every token costs the compiler
 * time that grows faster than the input. A callback returns 0 when it cannot
 * answer. */
typedef struct at_v2_host {
  /* The start of the token's span: line from 1, column from 0. */
  uint8_t (*start)(void* context, uint64_t token, uint64_t* line, uint64_t* column) AT_NOEXCEPT;
  /* The host's debug rendering of the token, kept alive by the host until
   * `at_v2_expand` returns. */
  uint8_t (*debug)(void* context, uint64_t token, const char** text, uint64_t* text_len) AT_NOEXCEPT;
  void* context;
} at_v2_host;

/* Kinds of output items. */
enum {
  AT_OUT_IDENT = 0,       /* text: the name without `r#`; flag: raw */
  AT_OUT_PUNCT = 1,       /* ch; flag: spacing */
  AT_OUT_INT = 2,         /* value: an unsuffixed integer literal */
  AT_OUT_INT_USIZE = 3,   /* value: an integer literal with the `usize` suffix */
  AT_OUT_STRING = 4,      /* text: the value of a string literal */
  AT_OUT_GROUP = 5,       /* value: content stream id; flag: delimiter */
  AT_OUT_SPLICE = 6,      /* value: stream id whose trees are appended flat */
  AT_OUT_END = 7,         /* closes the stream being defined */
  AT_OUT_INPUT_IDENT = 8  /* value: index of the input identifier record, emitted as that token */
};

/* One output item; `take` marks the last reference to a stream id. */
typedef struct at_v2_output_item {
  uint64_t value;
  uint64_t text_offset;
  uint64_t text_len;
  uint32_t span;
  uint8_t kind;
  uint8_t flag;
  uint8_t take;
  uint8_t ch;
} at_v2_output_item;

/* The answer of one call: either an expansion or an internal stop message.
 * The counts come first, so that no padding differs between 32-bit ABIs. */
typedef struct at_v2_output {
  uint64_t item_count;
  uint64_t text_len;
  uint64_t root;          /* stream id of the whole output */
  uint64_t stop_len;
  const at_v2_output_item* items;
  const char* text;
  const char* stop;       /* non-empty: the call ended abnormally with this message */
  void* owner;            /* pass to at_v2_free */
} at_v2_output;

/* Expands one invocation of `macro_kind` over the flattened input. */
at_v2_output at_v2_expand(uint32_t macro_kind, const at_v2_input_token* tokens,
                          uint64_t token_count, const char* text, uint64_t text_len,
                          const at_v2_host* host) AT_NOEXCEPT;

/* Releases what `at_v2_expand` returned; null is allowed. */
void at_v2_free(void* owner) AT_NOEXCEPT;

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* ALL_TUPLES_HOST_ABI_H */
