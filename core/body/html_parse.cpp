// gumbo's read-only tree, copied into ours without recursion.
#include "core/body/html_parse.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gumbo.h>
#include <openssl/crypto.h>

#include "core/body/nesting_guard.h"

namespace quillory {
namespace {

// gumbo frees its tree recursively, which a deep tree can overflow the stack
// with, so gumbo_destroy_output is never called: every block gumbo takes comes
// from this arena and the whole parse is released in one flat sweep. Small
// blocks are carved from large chunks and recycled by size class (gumbo frees
// and reallocates its growing buffers constantly); large ones are malloc'd and
// kept on a list. Every block is handed out zeroed, as calloc would: gumbo
// leaves some fields unset (its document's quirks mode, which decides whether
// a table closes the paragraph it opens in), and a field read from whatever
// the heap held before would parse one body differently from call to call.
// Zero is standards mode, the page's own.
class ParseArena {
 public:
  explicit ParseArena(bool secret) : secret_(secret) {}
  ~ParseArena() {
    Large* b = head_.next;
    while (b != &head_) {
      Large* next = b->next;
      release_large(b);
      b = next;
    }
    for (Chunk& c : chunks_) {
      if (secret_) OPENSSL_cleanse(c.data, c.used);
      std::free(c.data);
    }
  }
  ParseArena(const ParseArena&) = delete;
  ParseArena& operator=(const ParseArena&) = delete;

  static void* allocate(void* self, std::size_t size) {
    return static_cast<ParseArena*>(self)->take(size);
  }

  static void deallocate(void* self, void* ptr) {
    if (ptr != nullptr) static_cast<ParseArena*>(self)->give_back(ptr);
  }

 private:
  static constexpr std::size_t kAlign = 16;
  static constexpr std::size_t kSmallMax = 512;
  static constexpr std::size_t kFirstChunk = 8 * 1024;
  static constexpr std::size_t kMaxChunk = 256 * 1024;

  // Both headers end with the block's size, right before the payload.
  struct alignas(kAlign) Small {
    std::size_t unused;
    std::size_t size;  // the size class's capacity
  };
  struct alignas(kAlign) Large {
    Large* prev;
    Large* next;
    std::size_t unused;
    std::size_t size;  // the requested size
  };
  struct Chunk {
    char* data;
    std::size_t used;
    std::size_t size;
  };

  void* take(std::size_t size) {
    const std::size_t cap = (std::max<std::size_t>(size, 1) + kAlign - 1) / kAlign * kAlign;
    if (cap <= kSmallMax) {
      void*& list = free_[cap / kAlign];
      if (list != nullptr) {
        void* p = list;
        list = *static_cast<void**>(p);
        std::memset(p, 0, cap);
        return p;
      }
      const std::size_t need = sizeof(Small) + cap;
      if (chunks_.empty() || chunks_.back().size - chunks_.back().used < need) {
        // Chunks grow from small, so short bodies stay cheap to parse.
        const std::size_t chunk = chunks_.empty() ? kFirstChunk : std::min(kMaxChunk, chunks_.back().size * 2);
        auto* data = static_cast<char*>(std::malloc(chunk));
        if (data == nullptr) std::abort();  // gumbo has no way to report exhaustion
        chunks_.push_back(Chunk{data, 0, chunk});
      }
      Chunk& c = chunks_.back();
      auto* h = reinterpret_cast<Small*>(c.data + c.used);
      c.used += need;
      h->size = cap;
      std::memset(h + 1, 0, cap);
      return h + 1;
    }
    auto* b = static_cast<Large*>(std::malloc(sizeof(Large) + size));
    if (b == nullptr) std::abort();
    std::memset(b + 1, 0, size);
    b->size = size;
    b->prev = &head_;
    b->next = head_.next;
    head_.next->prev = b;
    head_.next = b;
    return b + 1;
  }

  void give_back(void* ptr) {
    // A large block was asked for more than kSmallMax bytes, so the size
    // stored before the payload tells the two kinds apart.
    const std::size_t size = *(static_cast<std::size_t*>(ptr) - 1);
    if (size <= kSmallMax) {
      if (secret_) OPENSSL_cleanse(ptr, size);
      void*& list = free_[size / kAlign];
      *static_cast<void**>(ptr) = list;
      list = ptr;
      return;
    }
    Large* b = static_cast<Large*>(ptr) - 1;
    b->prev->next = b->next;
    b->next->prev = b->prev;
    release_large(b);
  }

  void release_large(Large* b) const {
    if (secret_) OPENSSL_cleanse(b + 1, b->size);
    std::free(b);
  }

  bool secret_;
  std::vector<Chunk> chunks_;
  std::array<void*, kSmallMax / kAlign + 1> free_{};
  Large head_{&head_, &head_, 0, 0};
};

std::string lower_copy(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

std::string element_name(const GumboElement& e) {
  if (e.tag_namespace == GUMBO_NAMESPACE_SVG) {
    GumboStringPiece piece = e.original_tag;
    gumbo_tag_from_original_text(&piece);
    if (const char* svg = gumbo_normalize_svg_tagname(&piece)) return svg;
  }
  if (e.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(e.tag);
  GumboStringPiece piece = e.original_tag;
  gumbo_tag_from_original_text(&piece);
  return lower_copy(std::string_view(piece.data == nullptr ? "" : piece.data, piece.length));
}

ElementNamespace element_namespace(GumboNamespaceEnum ns) {
  switch (ns) {
    case GUMBO_NAMESPACE_SVG: return ElementNamespace::svg;
    case GUMBO_NAMESPACE_MATHML: return ElementNamespace::mathml;
    default: return ElementNamespace::html;
  }
}

const GumboVector* children_of(const GumboNode* n) {
  switch (n->type) {
    case GUMBO_NODE_DOCUMENT: return &n->v.document.children;
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE: return &n->v.element.children;
    default: return nullptr;
  }
}

}  // namespace

std::unique_ptr<Document> html_parse_fragment(std::string_view html, bool secret) {
  auto doc = std::make_unique<Document>(secret);

  std::optional<std::string> capped = html_cap_nesting(html);
  if (capped) html = *capped;

  ParseArena arena(secret);
  GumboOptions options = kGumboDefaultOptions;
  options.allocator = &ParseArena::allocate;
  options.deallocator = &ParseArena::deallocate;
  options.userdata = &arena;
  options.max_errors = 0;  // errors are of no use here and cost memory
  options.fragment_context = GUMBO_TAG_DIV;
  options.fragment_namespace = GUMBO_NAMESPACE_HTML;
  const GumboOutput* out = gumbo_parse_with_options(&options, html.data(), html.size());

  Node* root = doc->create_element("html");
  doc->set_root(root);
  const GumboNode* source_root = out->root;
  if (source_root != nullptr && source_root->type == GUMBO_NODE_ELEMENT) {
    // Preorder with an explicit stack; children are pushed in reverse so that
    // each parent receives its children in document order.
    std::vector<std::pair<const GumboNode*, Node*>> pending;
    const GumboVector& top = source_root->v.element.children;
    for (unsigned i = top.length; i-- > 0;) {
      pending.emplace_back(static_cast<const GumboNode*>(top.data[i]), root);
    }
    while (!pending.empty()) {
      auto [src, parent] = pending.back();
      pending.pop_back();
      // An old parsing rule turned <isindex> into a form, rules, a label with
      // a stock prompt and a field: text the author never wrote. It is an
      // unknown element now, which brings nothing of its own.
      if ((src->parse_flags & GUMBO_INSERTION_FROM_ISINDEX) != 0) continue;
      Node* made = nullptr;
      switch (src->type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
        case GUMBO_NODE_CDATA:
          made = doc->create_text(src->v.text.text);
          break;
        case GUMBO_NODE_COMMENT:
          made = doc->create_comment(src->v.text.text);
          break;
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE: {
          const GumboElement& e = src->v.element;
          made = doc->create_element(element_name(e), element_namespace(e.tag_namespace));
          made->attributes.reserve(e.attributes.length);
          for (unsigned i = 0; i < e.attributes.length; ++i) {
            const auto* a = static_cast<const GumboAttribute*>(e.attributes.data[i]);
            made->attributes.push_back(Attribute{a->name, a->value});
          }
          break;
        }
        default:
          break;
      }
      if (made == nullptr) continue;
      tree_append_child(*parent, made);
      if (const GumboVector* kids = children_of(src)) {
        for (unsigned i = kids->length; i-- > 0;) {
          pending.emplace_back(static_cast<const GumboNode*>(kids->data[i]), made);
        }
      }
    }
  }
  if (capped && secret) secure_wipe(*capped);
  return doc;
}

}  // namespace quillory
