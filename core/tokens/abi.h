/* The one layout that the Rust host (src/host/abi.rs) and the C++ core share.
 *
 * The host flattens the macro input into `at_input_record` records (a group
 * is followed by its content) and calls `at_expand` once per invocation, with
 * the macro's name. The core answers with a list of stream definitions: each
 * is a run of items closed by AT_OUT_END and gets the next stream id; groups
 * and splices refer to streams defined before them, so shared token runs
 * cross the boundary once. The core allocates the answer and frees it in
 * `at_free`.
 *
 * Changing anything here means raising AT_ABI_VERSION, and abi.rs's
 * ABI_VERSION with it. */
#ifndef ALL_TUPLES_TOKENS_ABI_H
#define ALL_TUPLES_TOKENS_ABI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define AT_NOEXCEPT noexcept
extern "C" {
#else
#define AT_NOEXCEPT
#endif

#define AT_ABI_VERSION 4

/* Kinds of input records. */
enum { AT_IDENT = 0, AT_PUNCT = 1, AT_LITERAL = 2, AT_GROUP = 3 };

/* Group delimiters, in and out. */
enum { AT_PARENTHESIS = 0, AT_BRACE = 1, AT_BRACKET = 2, AT_NO_DELIMITER = 3 };

/* Punctuation spacing, in and out. */
enum { AT_ALONE = 0, AT_JOINT = 1 };

/* The span handle that stands for the call site; others index the host's table. */
#define AT_CALL_SITE UINT32_MAX

/* One token tree of the input; its text is a range of the input text buffer. */
typedef struct at_input_record {
  uint64_t text_offset;  /* rendering: identifier with `r#` kept, punct char, literal as written */
  uint64_t text_len;
  uint64_t tree_len;     /* groups: number of records of the content that follow */
  uint32_t span;         /* handle into the host's span table */
  uint8_t kind;          /* AT_IDENT ... AT_GROUP */
  uint8_t spacing;       /* punct */
  uint8_t delimiter;     /* group */
} at_input_record;

/* What the core asks the host about input record `token` while it formats a
 * message, and only then: computing these for every token costs the compiler
 * time that grows faster than the input. A callback returns 0 when it cannot
 * answer. */
typedef struct at_host {
  /* The start of the token's span: line from 1, column from 0. */
  uint8_t (*start)(void* context, uint64_t token, uint64_t* line, uint64_t* column) AT_NOEXCEPT;
  /* The host's debug rendering of the token, kept alive by the host until
   * `at_expand` returns. */
  uint8_t (*debug)(void* context, uint64_t token, const char** text, uint64_t* text_len) AT_NOEXCEPT;
  void* context;
} at_host;

/* Kinds of output items. The core's streams hold the first eight. */
enum {
  AT_OUT_IDENT = 0,        /* text: the name without `r#`; raw */
  AT_OUT_PUNCT = 1,        /* ch, spacing */
  AT_OUT_INT = 2,          /* integer: an unsuffixed integer literal */
  AT_OUT_INT_USIZE = 3,    /* integer: an integer literal with the `usize` suffix */
  AT_OUT_STRING = 4,       /* text: the value of a string literal */
  AT_OUT_GROUP = 5,        /* stream: its content; delimiter; last_use */
  AT_OUT_SPLICE = 6,       /* stream: its trees are appended flat; last_use */
  AT_OUT_INPUT_IDENT = 7,  /* input_record: the input identifier emitted as that token */
  AT_OUT_END = 8           /* closes the stream being defined */
};

/* One output item; the members of each union are read by the kinds named
 * beside them (C11 or C++ anonymous unions). */
typedef struct at_output_item {
  union {
    uint64_t integer;       /* AT_OUT_INT, AT_OUT_INT_USIZE: the literal's value */
    uint64_t stream;        /* AT_OUT_GROUP, AT_OUT_SPLICE: a stream id defined before */
    uint64_t input_record;  /* AT_OUT_INPUT_IDENT: index of an input record */
  };
  uint64_t text_offset;     /* AT_OUT_IDENT, AT_OUT_STRING */
  uint64_t text_len;
  uint32_t span;
  uint8_t kind;
  union {
    uint8_t raw;            /* AT_OUT_IDENT: 1 for `r#name` */
    uint8_t spacing;        /* AT_OUT_PUNCT: AT_ALONE or AT_JOINT */
    uint8_t delimiter;      /* AT_OUT_GROUP */
  };
  uint8_t last_use;         /* AT_OUT_GROUP, AT_OUT_SPLICE: 1 at the stream's last
                               reference, where the host may move it instead of copying */
  uint8_t ch;               /* AT_OUT_PUNCT */
} at_output_item;

/* The answer of one call: either an expansion or an internal stop message.
 * The counts come first, so that no padding differs between 32-bit ABIs. */
typedef struct at_output {
  uint64_t item_count;
  uint64_t text_len;
  uint64_t root;          /* stream id of the whole output */
  uint64_t stop_len;
  const at_output_item* items;
  const char* text;
  const char* stop;       /* non-empty: the call ended abnormally with this message */
  void* owner;            /* pass to at_free */
} at_output;

/* Expands one invocation of the macro named `macro` over the flattened input;
 * `abi_version` is the host's AT_ABI_VERSION. */
at_output at_expand(uint32_t abi_version, const char* macro, uint64_t macro_len,
                    const at_input_record* tokens, uint64_t token_count, const char* text,
                    uint64_t text_len, const at_host* host) AT_NOEXCEPT;

/* Releases what `at_expand` returned; null is allowed. */
void at_free(void* owner) AT_NOEXCEPT;

#ifdef __cplusplus
} /* extern "C" */

/* Where every field lies, as (type, field, offset with 64-bit pointers, with
 * 32-bit ones): checked here and by the host's own test, which reads these
 * lines. A union is named by its first member. */
#define AT_LAYOUT(X)                                  \
  X(at_input_record, text_offset, 0, 0)               \
  X(at_input_record, text_len, 8, 8)                  \
  X(at_input_record, tree_len, 16, 16)                \
  X(at_input_record, span, 24, 24)                    \
  X(at_input_record, kind, 28, 28)                    \
  X(at_input_record, spacing, 29, 29)                 \
  X(at_input_record, delimiter, 30, 30)               \
  X(at_host, start, 0, 0)                             \
  X(at_host, debug, 8, 4)                             \
  X(at_host, context, 16, 8)                          \
  X(at_output_item, integer, 0, 0)                    \
  X(at_output_item, text_offset, 8, 8)                \
  X(at_output_item, text_len, 16, 16)                 \
  X(at_output_item, span, 24, 24)                     \
  X(at_output_item, kind, 28, 28)                     \
  X(at_output_item, raw, 29, 29)                      \
  X(at_output_item, last_use, 30, 30)                 \
  X(at_output_item, ch, 31, 31)                       \
  X(at_output, item_count, 0, 0)                      \
  X(at_output, text_len, 8, 8)                        \
  X(at_output, root, 16, 16)                          \
  X(at_output, stop_len, 24, 24)                      \
  X(at_output, items, 32, 32)                         \
  X(at_output, text, 40, 36)                          \
  X(at_output, stop, 48, 40)                          \
  X(at_output, owner, 56, 44)

/* (type, size with 64-bit pointers, with 32-bit ones), read likewise. */
#define AT_SIZES(X)             \
  X(at_input_record, 32, 32)    \
  X(at_host, 24, 12)            \
  X(at_output_item, 32, 32)     \
  X(at_output, 64, 48)

/* The number of a row that holds on this target. */
constexpr size_t at_layout_number(size_t wide, size_t narrow) { return sizeof(void*) == 8 ? wide : narrow; }
#define AT_CHECK_OFFSET(type, field, wide, narrow) \
  static_assert(offsetof(type, field) == at_layout_number((wide), (narrow)), #type "." #field);
#define AT_CHECK_SIZE(type, wide, narrow) \
  static_assert(sizeof(type) == at_layout_number((wide), (narrow)), "sizeof " #type);
static_assert(sizeof(void*) == 4 || sizeof(void*) == 8, "pointers of 32 or 64 bits");
AT_LAYOUT(AT_CHECK_OFFSET)
AT_SIZES(AT_CHECK_SIZE)
#undef AT_CHECK_OFFSET
#undef AT_CHECK_SIZE
#endif /* __cplusplus */

#endif /* ALL_TUPLES_TOKENS_ABI_H */
