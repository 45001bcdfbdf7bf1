#include "engine/anim/MorphMesh.h"

#include <array>
#include <cmath>

#include <glm/geometric.hpp>

#include "engine/core/Math.h"

namespace sky {

namespace {

/// Builds flat- or smooth-shaded triangles, each turned so that it faces away from `outward`
/// (clockwise seen from outside, scene convention).
struct Builder {
  MeshData mesh;

  std::uint32_t Vertex(glm::vec3 p) {
    mesh.positions.push_back(p);
    mesh.normals.emplace_back(0.0f);
    return static_cast<std::uint32_t>(mesh.positions.size() - 1);
  }
  void Triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c, glm::vec3 outward) {
    const glm::vec3& pa = mesh.positions[a];
    const glm::vec3 n = glm::cross(mesh.positions[b] - pa, mesh.positions[c] - pa);
    if (glm::dot(n, outward) < 0.0f) std::swap(b, c);
    mesh.indices.insert(mesh.indices.end(), {a, b, c});
  }
  /// A flat triangle of its own three vertices.
  void FlatTriangle(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 outward) {
    const std::uint32_t i = Vertex(a), j = Vertex(b), k = Vertex(c);
    Triangle(i, j, k, outward);
  }
  void FlatQuad(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d, glm::vec3 outward) {
    FlatTriangle(a, b, c, outward);
    FlatTriangle(a, c, d, outward);
  }
};

/// Area-weighted vertex normals from the triangles; a vertex of only degenerate triangles
/// (a spike folded flat) faces up.
void MakeNormals(MeshData& m) {
  m.normals.assign(m.positions.size(), glm::vec3(0.0f));
  for (std::size_t t = 0; t + 2 < m.indices.size(); t += 3) {
    const std::uint32_t a = m.indices[t], b = m.indices[t + 1], c = m.indices[t + 2];
    const glm::vec3 n = glm::cross(m.positions[b] - m.positions[a], m.positions[c] - m.positions[a]);
    m.normals[a] += n;
    m.normals[b] += n;
    m.normals[c] += n;
  }
  for (glm::vec3& n : m.normals) {
    const float length = glm::length(n);
    n = length > 1e-8f ? n / length : math::kUp;
  }
}

// The spike plate: a 1 x 0.1 x 1 slab at the bottom of the unit box with a 3 x 3 grid of
// four-sided spikes on top, flush with the slab at weight 0 and reaching the top of the box at
// 100.
constexpr float kPlateTop = -0.4f;
constexpr int kSpikesPerSide = 3;

MorphMesh Spikes() {
  Builder b;
  const float h = 0.5f;
  // The slab, six faces.
  const glm::vec3 lo{-h, -0.5f, -h}, hi{h, kPlateTop, h};
  const auto corner = [&](int x, int y, int z) { return glm::vec3(x ? hi.x : lo.x, y ? hi.y : lo.y, z ? hi.z : lo.z); };
  b.FlatQuad(corner(0, 1, 0), corner(0, 1, 1), corner(1, 1, 1), corner(1, 1, 0), math::kUp);
  b.FlatQuad(corner(0, 0, 0), corner(1, 0, 0), corner(1, 0, 1), corner(0, 0, 1), -math::kUp);
  b.FlatQuad(corner(0, 0, 0), corner(0, 1, 0), corner(1, 1, 0), corner(1, 0, 0), -math::kForward);
  b.FlatQuad(corner(0, 0, 1), corner(1, 0, 1), corner(1, 1, 1), corner(0, 1, 1), math::kForward);
  b.FlatQuad(corner(0, 0, 0), corner(0, 0, 1), corner(0, 1, 1), corner(0, 1, 0), -math::kRight);
  b.FlatQuad(corner(1, 0, 0), corner(1, 1, 0), corner(1, 1, 1), corner(1, 0, 1), math::kRight);

  // The spikes: four side faces each; only the apex vertices move.
  std::vector<std::uint32_t> apexes;
  const float cell = 1.0f / kSpikesPerSide;
  const float half = cell * 0.4f;
  for (int i = 0; i < kSpikesPerSide; ++i)
    for (int j = 0; j < kSpikesPerSide; ++j) {
      const glm::vec3 c{-h + cell * (i + 0.5f), kPlateTop, -h + cell * (j + 0.5f)};
      const std::array<glm::vec3, 4> base{c + glm::vec3(-half, 0, -half), c + glm::vec3(half, 0, -half),
                                          c + glm::vec3(half, 0, half), c + glm::vec3(-half, 0, half)};
      for (std::size_t k = 0; k < 4; ++k) {
        const glm::vec3 p = base[k], q = base[(k + 1) % 4];
        const glm::vec3 outward = (p + q) * 0.5f - c + glm::vec3(0.0f, 0.2f, 0.0f);
        // At weight 0 the face is flat: orient it by where it will point once grown.
        const std::uint32_t a = b.Vertex(p), top = b.Vertex(c), e = b.Vertex(q);
        const glm::vec3 grown = c + glm::vec3(0.0f, 0.5f - kPlateTop, 0.0f);
        const glm::vec3 n = glm::cross(grown - p, q - p);
        if (glm::dot(n, outward) < 0.0f) b.mesh.indices.insert(b.mesh.indices.end(), {a, e, top});
        else b.mesh.indices.insert(b.mesh.indices.end(), {a, top, e});
        apexes.push_back(top);
      }
    }
  MakeNormals(b.mesh);
  MorphTarget extend{"Extend", std::vector<glm::vec3>(b.mesh.positions.size(), glm::vec3(0.0f))};
  for (std::uint32_t a : apexes) extend.offsets[a] = {0.0f, 0.5f - kPlateTop, 0.0f};
  return {"spikes", std::move(b.mesh), {std::move(extend)}};
}

// The blob: a smooth sphere of diameter 1 that squashes flat and wide, or bulges into three
// lobes around its middle.
constexpr int kRings = 16;
constexpr int kSegments = 24;

MorphMesh Blob() {
  Builder b;
  std::vector<std::vector<std::uint32_t>> grid(kRings + 1);
  for (int r = 0; r <= kRings; ++r) {
    const float lat = math::kPi * (static_cast<float>(r) / kRings - 0.5f);
    for (int s = 0; s <= kSegments; ++s) {
      const float lon = 2.0f * math::kPi * static_cast<float>(s) / kSegments;
      grid[r].push_back(b.Vertex(0.5f * glm::vec3(std::cos(lat) * std::cos(lon), std::sin(lat), std::cos(lat) * std::sin(lon))));
    }
  }
  for (int r = 0; r < kRings; ++r)
    for (int s = 0; s < kSegments; ++s) {
      const std::uint32_t a = grid[r][s], c = grid[r + 1][s], d = grid[r + 1][s + 1], e = grid[r][s + 1];
      const glm::vec3 out = b.mesh.positions[a] + b.mesh.positions[d];
      // At the poles one triangle of each quad has collapsed to a line: leave it out.
      if (r + 1 < kRings) b.Triangle(a, c, d, out);
      if (r > 0) b.Triangle(a, d, e, out);
    }
  MakeNormals(b.mesh);
  MorphTarget squash{"Squash", {}}, bulge{"Bulge", {}};
  for (const glm::vec3& p : b.mesh.positions) {
    squash.offsets.push_back(glm::vec3(p.x * 0.35f, -p.y * 0.5f, p.z * 0.35f));
    const float around = std::atan2(p.z, p.x);
    const float girth = std::sqrt(p.x * p.x + p.z * p.z) * 2.0f;  // 1 at the middle, 0 at the poles
    bulge.offsets.push_back(glm::vec3(p.x, 0.0f, p.z) * (0.5f * girth * std::max(0.0f, std::cos(3.0f * around))));
  }
  return {"blob", std::move(b.mesh), {std::move(squash), std::move(bulge)}};
}

const std::array<MorphMesh, 2>& All() {
  static const std::array<MorphMesh, 2> meshes{Spikes(), Blob()};
  return meshes;
}

}  // namespace

const MorphTarget* MorphMesh::TargetFor(const BlendShape& shape, int index) const {
  for (const MorphTarget& t : targets)
    if (t.name == shape.name) return &t;
  if (index >= 0 && static_cast<std::size_t>(index) < targets.size()) return &targets[static_cast<std::size_t>(index)];
  return nullptr;
}

void MorphMesh::Morph(const std::vector<BlendShape>& shapes, MeshData& out) const {
  out.positions = base.positions;
  out.indices = base.indices;
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    const MorphTarget* target = TargetFor(shapes[i], static_cast<int>(i));
    const float w = shapes[i].weight / BlendShapeSet::kMaxWeight;
    if (!target || w == 0.0f) continue;
    for (std::size_t v = 0; v < out.positions.size(); ++v) out.positions[v] += w * target->offsets[v];
  }
  MakeNormals(out);
  ++out.version;
}

std::span<const MorphMesh> MorphMeshes() { return All(); }

const MorphMesh* FindMorphMesh(std::string_view name) {
  for (const MorphMesh& m : All())
    if (m.name == name) return &m;
  return nullptr;
}

}  // namespace sky
