#include "lib/search/find.h"

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <vector>

namespace search {

namespace {

// Four pixels at a time through the compiler's vector types (SSE2 on x86); no library call
// in any loop here.
using Lanes = uint32_t __attribute__((vector_size(16)));
using Bytes = uint8_t __attribute__((vector_size(16)));
using Halves = uint64_t __attribute__((vector_size(16)));

constexpr uint32_t kRgb = 0xFFFFFF;

// Pixels need not sit on a 16-byte boundary; the copy compiles to one unaligned load.
inline Lanes load(const Colour* p) {
  Lanes v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}
inline Lanes splat(uint32_t v) { return Lanes{v, v, v, v}; }
inline bool any(Lanes v) {
  Halves h = (Halves)v;
  return (h[0] | h[1]) != 0;
}

// A colour as the vector tests want it: four copies, and for a tolerance the lowest and
// highest byte values that pass (the spare high byte passes whatever it holds).
struct Want {
  Lanes colour{}, low{}, high{};
};

// Colours equal in their three channels.
struct Exact {
  static bool one(Colour s, Colour p) { return ((s ^ p) & kRgb) == 0; }
  static Want want(Colour p) { return {splat(p), Lanes{}, Lanes{}}; }
  // Lanes (all ones) whose colour matches.
  static Lanes match(Lanes s, const Want& w) { return (Lanes)(((s ^ w.colour) & splat(kRgb)) == 0); }
  // Lanes where a pixel that counts (care is kRgb, or 0 for a masked one) misses.
  static Lanes miss(Lanes s, Lanes p, Lanes care) { return (Lanes)(((s ^ p) & care) != 0); }
};

// Every channel within the tolerance (1 to 255).
struct Within {
  int tolerance;
  Bytes limit;
  explicit Within(int t) : tolerance(t), limit(Bytes{} + uint8_t(t)) {}

  bool one(Colour s, Colour p) const {
    for (int shift = 0; shift < 24; shift += 8) {
      int d = int(s >> shift & 0xFF) - int(p >> shift & 0xFF);
      if (d > tolerance || -d > tolerance) return false;
    }
    return true;
  }
  Want want(Colour p) const {
    Colour low = 0, high = 0xFF000000;
    for (int shift = 0; shift < 24; shift += 8) {
      int c = int(p >> shift & 0xFF);
      low |= Colour(std::max(c - tolerance, 0)) << shift;
      high |= Colour(std::min(c + tolerance, 255)) << shift;
    }
    return {splat(p), splat(low), splat(high)};
  }
  // A byte passes when low <= it <= high, that is when the larger of it and low and the smaller
  // of it and high are both the byte itself.
  static Lanes match(Lanes s, const Want& w) {
    Bytes b = (Bytes)s, low = (Bytes)w.low, high = (Bytes)w.high;
    Bytes above = b > low ? b : low;
    Bytes below = b < high ? b : high;
    return (Lanes)((Lanes)((above ^ b) | (below ^ b)) == 0);
  }
  // Bytes whose difference is beyond the tolerance, as all ones.
  Lanes over(Lanes s, Lanes p) const {
    Bytes a = (Bytes)s, b = (Bytes)p;
    Bytes high = a > b ? a : b;
    Bytes low = a > b ? b : a;
    return (Lanes)((Bytes)(high - low) > limit);
  }
  Lanes miss(Lanes s, Lanes p, Lanes care) const { return (Lanes)((over(s, p) & care) != 0); }
};

// Calls fn with the matcher for the tolerance.
template <typename Fn>
auto with_matcher(int tolerance, Fn fn) {
  if (tolerance <= 0) return fn(Exact{});
  return fn(Within(std::min(tolerance, 255)));
}

// ---------------------------------------------------------------------------------------
// Pixel search.

template <class M>
PixelHit scan_pixel(const Pixels& screen, Colour colour, Rect r, int start_x, int start_y, const M& m) {
  r = pixel_rect(r, screen.width, screen.height);
  if (start_y > r.bottom || r.left > r.right) return {};
  int y = std::max(start_y, r.top);
  int x = start_y >= r.top ? std::max(start_x, r.left) : r.left;
  Want want = m.want(colour);
  for (; y <= r.bottom; ++y, x = r.left) {
    const Colour* row = screen.data.data() + ptrdiff_t(y) * screen.width;
    for (; x + 3 <= r.right; x += 4) {
      Lanes hit = m.match(load(row + x), want);
      if (!any(hit))
        continue;
      for (int lane = 0; lane < 4; ++lane)
        if (hit[lane]) return {true, x + lane, y};
    }
    for (; x <= r.right; ++x)
      if (m.one(row[x], colour)) return {true, x, y};
  }
  return {};
}

// ---------------------------------------------------------------------------------------
// Picture search.

// The picture as the search compares it.
struct Needle {
  int width = 0, height = 0, total = 0, allowed = 0;
  ptrdiff_t stride = 0;        // of the screen copy
  std::vector<Colour> colour;  // the picture's pixels
  std::vector<Colour> care;    // kRgb for a pixel that counts, 0 for a mask-coloured one
  std::vector<int> counted;    // indices of the pixels that count, in order
  bool first_counts = false;   // the first pixel is not the mask colour

  ptrdiff_t offset(int i) const { return ptrdiff_t(i / width) * stride + i % width; }
};

Needle make_needle(const Picture& p, const Pixels& screen, int allowed, uint32_t mask) {
  Needle n;
  n.width = p.pixels.width;
  n.height = p.pixels.height;
  n.total = n.width * n.height;
  n.allowed = allowed;
  n.stride = screen.width;
  n.colour.resize(size_t(n.total));
  n.care.resize(size_t(n.total));
  for (int i = 0; i < n.total; ++i) {
    Colour c = p.pixels.data[size_t(i)];
    n.colour[size_t(i)] = c & kRgb;
    bool masked = c == mask;
    n.care[size_t(i)] = masked ? 0 : kRgb;
    if (!masked) n.counted.push_back(i);
  }
  n.first_counts = n.care[0] != 0;
  return n;
}

// The pixel that takes a candidate's misses above the allowance, or -1 when there is none
// (the candidate matches).
template <class M>
int excess_miss(const Needle& n, const M& m, const Colour* at) {
  int misses = 0;
  for (int r = 0; r < n.height; ++r) {
    const Colour* s = at + ptrdiff_t(r) * n.stride;
    size_t base = size_t(r) * size_t(n.width);
    const Colour* p = &n.colour[base];
    const Colour* c = &n.care[base];
    int x = 0;
    for (; x + 4 <= n.width; x += 4) {
      Lanes bad = m.miss(load(s + x), load(p + x), load(c + x));
      if (!any(bad)) continue;
      for (int lane = 0; lane < 4; ++lane)
        if (bad[lane] && ++misses > n.allowed) return r * n.width + x + lane;
    }
    for (; x < n.width; ++x)
      if (c[x] && !m.one(s[x], p[x]) && ++misses > n.allowed) return r * n.width + x;
  }
  return -1;
}

void set_pixels(const Needle& n, const Pixels& screen, int x, int y, int index, Closest* c) {
  c->x = x;
  c->y = y;
  c->image_x = index % n.width;
  c->image_y = index / n.width;
  c->image = n.colour[size_t(index)];
  c->screen_x = x + c->image_x;
  c->screen_y = y + c->image_y;
  c->screen = screen.at(c->screen_x, c->screen_y);
}

// The match's own record, walked pixel by pixel: it stops comparing as soon as its matches
// and the allowance reach the total.
template <class M>
Closest match_record(const Needle& n, const M& m, const Pixels& screen, int x, int y) {
  const Colour* at = screen.data.data() + ptrdiff_t(y) * n.stride + x;
  int matches = 0, last = -1;
  for (int i = 0; i < n.total && int64_t(matches) + n.allowed < n.total; ++i) {
    last = i;
    if (!n.care[size_t(i)] || m.one(at[n.offset(i)], n.colour[size_t(i)])) ++matches;
  }
  Closest c;
  if (matches == 0) return c;
  c.count = matches;
  set_pixels(n, screen, x, y, last, &c);
  return c;
}

// Candidate filters. A test compares one screen pixel (at an offset from the candidate) with a
// colour; a group passes when any of its tests does; a filter passes when all groups do.
// Every filter used below passes whenever the candidate could be what is looked for, so it
// only saves comparisons and never changes a result.
constexpr int kGroupTests = 4;
constexpr int kGroups = 4;

struct Test {
  ptrdiff_t offset = 0;
  Colour colour = 0;
  Want want;
};
struct Group {
  int count = 0;
  Test test[kGroupTests];
};
struct Filter {
  int count = 0;
  Group group[kGroups];

  void add(const Group& g) {
    if (g.count > 0 && count < kGroups) group[count++] = g;
  }
};

template <class M>
Group group_of(const Needle& n, const M& m, const int* indices, int count) {
  Group g;
  for (int i = 0; i < count && i < kGroupTests; ++i) {
    Colour c = n.colour[size_t(indices[i])];
    g.test[g.count++] = {n.offset(indices[i]), c, m.want(c)};
  }
  return g;
}

// The candidates' area: x from left to right and y from top to bottom, both included.
struct Span {
  int left = 0, top = 0, right = -1, bottom = -1;
};

template <class M>
bool filter_passes(const Filter& f, const M& m, const Colour* at) {
  for (int g = 0; g < f.count; ++g) {
    bool any_test = false;
    for (int t = 0; t < f.group[g].count && !any_test; ++t)
      any_test = m.one(at[f.group[g].test[t].offset], f.group[g].test[t].colour);
    if (!any_test) return false;
  }
  return true;
}

// Lanes of four candidates from at on that pass the group.
template <class M>
Lanes group_lanes(const Group& g, const M& m, const Colour* at) {
  Lanes hit = m.match(load(at + g.test[0].offset), g.test[0].want);
  for (int t = 1; t < g.count; ++t) hit |= m.match(load(at + g.test[t].offset), g.test[t].want);
  return hit;
}

// Whether any of sixteen candidates from at on passes the group.
template <class M>
bool group_any16(const Group& g, const M& m, const Colour* at) {
  Lanes hit = Lanes{};
  for (int t = 0; t < g.count; ++t) {
    const Colour* p = at + g.test[t].offset;
    const Want& want = g.test[t].want;
    hit |= m.match(load(p), want) | m.match(load(p + 4), want) | m.match(load(p + 8), want) |
           m.match(load(p + 12), want);
  }
  return any(hit);
}

// Visits the candidates among four from x on that pass the filter; true when visit stopped.
template <class M, class Visit>
bool visit4(const Filter& filter, const M& m, const Colour* row, int x, int y, Visit& visit) {
  Lanes pass = splat(~0u);
  for (int g = 0; g < filter.count; ++g) {
    pass &= group_lanes(filter.group[g], m, row + x);
    if (!any(pass)) return false;
  }
  for (int lane = 0; lane < 4; ++lane)
    if (pass[lane] && visit(x + lane, y)) return true;
  return false;
}

// Visits, row by row, every candidate position that passes the filter, until visit returns
// true. The filter may change during the scan, but only to pass more. Most positions fail the
// first group, which is tried on sixteen at a time; when it is a single test (no misses
// allowed) that test is kept at hand, and read again after each visit, which may renew it.
template <class M, class Visit>
bool scan(const Pixels& screen, const Span& span, const M& m, const Filter& filter, Visit visit) {
  for (int y = span.top; y <= span.bottom; ++y) {
    const Colour* row = screen.data.data() + ptrdiff_t(y) * screen.width;
    int x = span.left;
    while (x + 15 <= span.right) {
      if (filter.count > 0 && filter.group[0].count == 1) {
        const Test t = filter.group[0].test[0];
        for (; x + 15 <= span.right; x += 16) {
          const Colour* p = row + x + t.offset;
          if (any(m.match(load(p), t.want) | m.match(load(p + 4), t.want) | m.match(load(p + 8), t.want) |
                  m.match(load(p + 12), t.want)))
            break;
        }
        if (x + 15 > span.right) break;
      } else if (filter.count > 0 && !group_any16(filter.group[0], m, row + x)) {
        x += 16;
        continue;
      }
      for (int sub = 0; sub < 16; sub += 4)
        if (visit4(filter, m, row, x + sub, y, visit)) return true;
      x += 16;
    }
    for (; x + 3 <= span.right; x += 4)
      if (visit4(filter, m, row, x, y, visit)) return true;
    for (; x <= span.right; ++x)
      if (filter_passes(filter, m, row + x) && visit(x, y)) return true;
  }
  return false;
}

// Up to this many of the picture's colours are weighed against a sample of the screen.
constexpr int kWeighed = 24;

// Indices of pixels that count, of different colours, taken across the whole picture.
std::vector<int> distinct_colours(const Needle& n) {
  std::vector<int> picked;
  int count = int(n.counted.size());
  if (count == 0) return picked;
  // A step that shares no factor with the count visits every pixel once, spread out.
  int step = 7919 % count;
  if (step == 0) step = 1;
  while (std::gcd(step, count) != 1) ++step;
  int at = 0;
  for (int seen = 0; seen < count && int(picked.size()) < kWeighed; ++seen, at = (at + step) % count) {
    int index = n.counted[size_t(at)];
    Colour c = n.colour[size_t(index)];
    bool known = false;
    for (int p : picked) known = known || n.colour[size_t(p)] == c;
    if (!known) picked.push_back(index);
  }
  return picked;
}

// How often each picked colour matches in a sample of the rectangle: 32 rows, 4 runs of 32
// pixels in each. Fewest first (the earlier pick of equals first).
template <class M>
std::vector<int> by_rarity(const Pixels& screen, const Rect& rect, const Needle& n, const M& m) {
  std::vector<int> picked = distinct_colours(n);
  std::vector<int> score(picked.size(), 0);
  int width = rect.right - rect.left, height = rect.bottom - rect.top;
  int run = std::min(32, width) & ~3;
  for (int row = 0; row < 32 && run > 0; ++row) {
    const Colour* line = screen.data.data() + ptrdiff_t(rect.top + row * height / 32) * screen.width;
    for (int part = 0; part < 4; ++part) {
      const Colour* s = line + rect.left + part * (width - run) / 3;
      for (size_t i = 0; i < picked.size(); ++i) {
        Want want = m.want(n.colour[size_t(picked[i])]);
        Lanes hits = Lanes{} ;
        for (int x = 0; x < run; x += 4) hits -= m.match(load(s + x), want);
        score[i] += int(hits[0] + hits[1] + hits[2] + hits[3]);
      }
    }
  }
  std::vector<int> order(picked.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = int(i);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return score[size_t(a)] < score[size_t(b)]; });
  for (int& o : order) o = picked[size_t(o)];
  return order;
}

struct Search {
  const Pixels& screen;
  const Needle& n;
  Span span;
  bool closest;
  ImageHit* hit;
};

template <class M>
void found_at(const Search& s, const M& m, int x, int y) {
  s.hit->found = true;
  s.hit->x = x;
  s.hit->y = y;
  s.hit->closest = match_record(s.n, m, s.screen, x, y);
}

// The first candidate that matches, through filters on the picture's rarest colours: with k
// misses allowed, any k + 1 pixels that count hold at least one that matches.
template <class M>
bool find_match(const Search& s, const M& m, const std::vector<int>& rare, const Group& first) {
  int k = s.n.allowed;
  Filter f;
  for (size_t from = 0; from + size_t(k) + 1 <= rare.size() && f.count < 2; from += size_t(k) + 1)
    f.add(group_of(s.n, m, &rare[from], k + 1));
  f.add(first);
  const Colour* base = s.screen.data.data();
  return scan(s.screen, s.span, m, f, [&](int x, int y) {
    if (excess_miss(s.n, m, base + ptrdiff_t(y) * s.n.stride + x) >= 0) return false;
    found_at(s, m, x, y);
    return true;
  });
}

// The candidate that matched most pixels before giving up. A candidate beats the best so far
// only when, of the first best + k + 1 pixels, at most k miss: so of any k + 1 of them that
// count, one matches. The last such pixels make the filter, renewed as the best grows.
template <class M>
void find_closest(const Search& s, const M& m, const Group& first) {
  int k = s.n.allowed;
  const std::vector<int>& counted = s.n.counted;
  Filter f;
  f.add(first);
  auto renew = [&](int best) {
    f.count = first.count > 0 ? 1 : 0;
    if (k + 1 > kGroupTests) return;
    int64_t last = int64_t(best) + k;
    size_t upto = size_t(std::upper_bound(counted.begin(), counted.end(), last) - counted.begin());
    if (upto < size_t(k) + 1) return;
    f.add(group_of(s.n, m, &counted[upto - size_t(k) - 1], k + 1));
  };
  renew(0);
  const Colour* base = s.screen.data.data();
  Closest& best = s.hit->closest;
  scan(s.screen, s.span, m, f, [&](int x, int y) {
    int miss = excess_miss(s.n, m, base + ptrdiff_t(y) * s.n.stride + x);
    int count = miss - k;
    if (miss < 0 || count <= best.count) return false;
    best.count = count;
    set_pixels(s.n, s.screen, x, y, miss, &best);
    renew(count);
    return false;
  });
}

// Every candidate compared in turn: for allowances too large for the filters.
template <class M>
void find_plain(const Search& s, const M& m, const Group& first) {
  int k = s.n.allowed;
  Filter f;
  f.add(first);
  const Colour* base = s.screen.data.data();
  Closest best;
  bool found = scan(s.screen, s.span, m, f, [&](int x, int y) {
    int miss = excess_miss(s.n, m, base + ptrdiff_t(y) * s.n.stride + x);
    if (miss < 0) {
      found_at(s, m, x, y);
      return true;
    }
    if (s.closest && miss - k > best.count) {
      best.count = miss - k;
      set_pixels(s.n, s.screen, x, y, miss, &best);
    }
    return false;
  });
  if (!found) s.hit->closest = best;
}

template <class M>
void search_picture(const Search& s, const Rect& rect, const M& m) {
  Group first;
  if (s.n.first_counts) {
    int zero = 0;
    first = group_of(s.n, m, &zero, 1);
  }
  int k = s.n.allowed;
  if (k + 1 <= kGroupTests) {
    std::vector<int> rare = by_rarity(s.screen, rect, s.n, m);
    if (rare.size() >= size_t(k) + 1) {
      if (find_match(s, m, rare, first)) return;
      if (s.closest) find_closest(s, m, first);
      return;
    }
  }
  find_plain(s, m, first);
}

}  // namespace

bool colours_match(Colour a, Colour b, int tolerance) {
  return with_matcher(tolerance, [&](const auto& m) { return m.one(a, b); });
}

PixelHit find_pixel(const Pixels& screen, Colour colour, Rect rect, int tolerance, int start_x, int start_y) {
  return with_matcher(tolerance, [&](const auto& m) {
    return scan_pixel(screen, colour & kRgb, rect, start_x, start_y, m);
  });
}

PixelHit find_pixel_live(const ReadPixel& read, Colour colour, Rect r, int tolerance, int start_x, int start_y) {
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  if (start_y > r.bottom) return {};
  int y = std::max(start_y, r.top);
  int x = start_y >= r.top ? std::max(start_x, r.left) : r.left;
  for (; y <= r.bottom; ++y, x = r.left) {
    for (; x <= r.right; ++x) {
      Colour c = 0;
      if (read(x, y, &c) && colours_match(c, colour, tolerance)) return {true, x, y};
    }
  }
  return {};
}

int allowed_misses(int total, int percentage) {
  if (percentage < 1 || percentage > 99) return 0;
  return int(total - (int64_t(percentage) * total + 50) / 100);
}

int picture_tolerance(const Picture& picture, int tolerance) {
  tolerance = std::max(tolerance, 0);
  return picture.pattern ? std::max(tolerance, picture::kPatternTolerance) : tolerance;
}

ImageHit find_image_in(const Pixels& screen, const Picture& picture, const Rect* rect, const ImageOptions& options) {
  ImageHit hit;
  const Pixels& p = picture.pixels;
  hit.width = p.width;
  hit.height = p.height;
  hit.total = p.empty() ? 0 : p.width * p.height;
  hit.allowed = allowed_misses(hit.total, options.percentage);
  Rect whole{0, 0, screen.width, screen.height};
  hit.scanned = image_rect(rect ? *rect : whole, screen.width, screen.height);
  const Rect& r = hit.scanned;
  if (p.empty() || r.right - r.left < p.width || r.bottom - r.top < p.height) return hit;
  Needle n = make_needle(picture, screen, hit.allowed, options.mask);
  Search s{screen, n, {r.left, r.top, r.right - p.width, r.bottom - p.height}, options.closest, &hit};
  with_matcher(picture_tolerance(picture, options.tolerance), [&](const auto& m) {
    search_picture(s, r, m);
    return 0;
  });
  return hit;
}

}  // namespace search
