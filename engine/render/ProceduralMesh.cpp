#include "engine/render/ProceduralMesh.h"

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "engine/core/Math.h"

namespace sky {

namespace {

constexpr int kRoundSegments = 32;  ///< around a round shape's axis: smooth enough at full screen
constexpr int kSphereRings = 16;    ///< pole to pole

/// Collects vertices and triangles; every triangle is turned to face along its normal, so the
/// shapes below only say where the surface is and which way is out.
class MeshBuilder {
 public:
  std::uint32_t Vertex(vec3 position, vec3 normal) {
    mesh_.positions.push_back(position);
    mesh_.normals.push_back(glm::normalize(normal));
    return static_cast<std::uint32_t>(mesh_.positions.size() - 1);
  }

  void Triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    const auto& p = mesh_.positions;
    const vec3 out = mesh_.normals[a] + mesh_.normals[b] + mesh_.normals[c];
    // With x right, y up and z forward (left-handed), clockwise seen from outside is a
    // triangle whose (b - a) x (c - a) points outward.
    if (glm::dot(glm::cross(p[b] - p[a], p[c] - p[a]), out) < 0.0f) std::swap(b, c);
    mesh_.indices.insert(mesh_.indices.end(), {a, b, c});
  }

  /// A flat face: the corners in order around it, all with the same normal.
  void Face(std::initializer_list<vec3> corners, vec3 normal) {
    std::vector<std::uint32_t> ids;
    for (vec3 c : corners) ids.push_back(Vertex(c, normal));
    for (size_t i = 1; i + 1 < ids.size(); ++i) Triangle(ids[0], ids[i], ids[i + 1]);
  }

  /// A smooth surface over (u, v) in [0, 1]^2, `columns` x `rows` cells; `at` gives the
  /// position and the outward normal.
  void Grid(int columns, int rows, const std::function<void(float u, float v, vec3& position, vec3& normal)>& at) {
    const std::uint32_t first = static_cast<std::uint32_t>(mesh_.positions.size());
    for (int r = 0; r <= rows; ++r)
      for (int c = 0; c <= columns; ++c) {
        vec3 position, normal;
        at(static_cast<float>(c) / columns, static_cast<float>(r) / rows, position, normal);
        Vertex(position, normal);
      }
    const auto id = [&](int c, int r) { return first + static_cast<std::uint32_t>(r * (columns + 1) + c); };
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < columns; ++c) {
        if (Degenerate(id(c, r), id(c + 1, r), id(c + 1, r + 1)) == false) Triangle(id(c, r), id(c + 1, r), id(c + 1, r + 1));
        if (Degenerate(id(c, r), id(c + 1, r + 1), id(c, r + 1)) == false) Triangle(id(c, r), id(c + 1, r + 1), id(c, r + 1));
      }
  }

  /// A flat disc facing `normal` (up or down) at height y.
  void Disc(float y, float radius, vec3 normal) {
    const std::uint32_t centre = Vertex({0.0f, y, 0.0f}, normal);
    std::uint32_t previous = Vertex(Around(0.0f, radius, y), normal);
    for (int i = 1; i <= kRoundSegments; ++i) {
      const std::uint32_t next = Vertex(Around(static_cast<float>(i) / kRoundSegments, radius, y), normal);
      Triangle(centre, previous, next);
      previous = next;
    }
  }

  static vec3 Around(float turn, float radius, float y) {
    const float a = turn * 2.0f * math::kPi;
    return {radius * std::cos(a), y, radius * std::sin(a)};
  }

  MeshData Take() { return std::move(mesh_); }

 private:
  bool Degenerate(std::uint32_t a, std::uint32_t b, std::uint32_t c) const {
    const auto& p = mesh_.positions;
    return glm::length(glm::cross(p[b] - p[a], p[c] - p[a])) < 1e-9f;
  }

  MeshData mesh_;
};

MeshData Box() {
  MeshBuilder b;
  const float h = 0.5f;
  for (int axis = 0; axis < 3; ++axis)
    for (float side : {-1.0f, 1.0f}) {
      vec3 n(0.0f);
      n[axis] = side;
      const int u = (axis + 1) % 3, v = (axis + 2) % 3;
      vec3 corner[4];
      const float signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
      for (int i = 0; i < 4; ++i) {
        corner[i][axis] = side * h;
        corner[i][u] = signs[i][0] * h;
        corner[i][v] = signs[i][1] * h;
      }
      b.Face({corner[0], corner[1], corner[2], corner[3]}, n);
    }
  return b.Take();
}

/// A sphere of `radius` whose two halves are pulled apart by `stretch` along y: a sphere at 0,
/// a capsule with a cylinder of height 2 * stretch between the caps.
MeshData RoundedColumn(float radius, float stretch) {
  MeshBuilder b;
  const auto cap = [&](float fromPolar, float toPolar, float shift) {
    b.Grid(kRoundSegments, kSphereRings / 2, [&](float u, float v, vec3& p, vec3& n) {
      const float polar = (fromPolar + (toPolar - fromPolar) * v) * math::kPi;  // 0 at +y
      const float azimuth = u * 2.0f * math::kPi;
      n = {std::sin(polar) * std::cos(azimuth), std::cos(polar), std::sin(polar) * std::sin(azimuth)};
      p = n * radius + vec3(0.0f, shift, 0.0f);
    });
  };
  cap(0.0f, 0.5f, stretch);
  cap(0.5f, 1.0f, -stretch);
  if (stretch > 0.0f)
    b.Grid(kRoundSegments, 1, [&](float u, float v, vec3& p, vec3& n) {
      n = MeshBuilder::Around(u, 1.0f, 0.0f);
      p = MeshBuilder::Around(u, radius, stretch - 2.0f * stretch * v);
    });
  return b.Take();
}

MeshData Cylinder() {
  MeshBuilder b;
  b.Grid(kRoundSegments, 1, [](float u, float v, vec3& p, vec3& n) {
    n = MeshBuilder::Around(u, 1.0f, 0.0f);
    p = MeshBuilder::Around(u, 0.5f, 1.0f - 2.0f * v);
  });
  b.Disc(1.0f, 0.5f, math::kUp);
  b.Disc(-1.0f, 0.5f, -math::kUp);
  return b.Take();
}

MeshData Cone() {
  MeshBuilder b;
  // The side's normal leans up by the slope: rise 1 over run 0.5.
  const float radius = 0.5f, height = 1.0f;
  b.Grid(kRoundSegments, 1, [&](float u, float v, vec3& p, vec3& n) {
    const vec3 out = MeshBuilder::Around(u, 1.0f, 0.0f);
    n = out * height + vec3(0.0f, radius, 0.0f);
    p = MeshBuilder::Around(u, radius * v, 0.5f - height * v);
  });
  b.Disc(-0.5f, radius, -math::kUp);
  return b.Take();
}

MeshData Torus() {
  MeshBuilder b;
  const float ring = 0.4f, tube = 0.1f;
  b.Grid(kRoundSegments, kRoundSegments / 2, [&](float u, float v, vec3& p, vec3& n) {
    const vec3 out = MeshBuilder::Around(u, 1.0f, 0.0f);
    const float a = v * 2.0f * math::kPi;
    n = out * std::cos(a) + vec3(0.0f, std::sin(a), 0.0f);
    p = out * ring + n * tube;
  });
  return b.Take();
}

MeshData Ramp() {
  MeshBuilder b;
  const float h = 0.5f;
  const vec3 lowFrontL{-h, -h, -h}, lowFrontR{h, -h, -h}, lowBackL{-h, -h, h}, lowBackR{h, -h, h};
  const vec3 topBackL{-h, h, h}, topBackR{h, h, h};
  b.Face({lowFrontL, lowFrontR, lowBackR, lowBackL}, -math::kUp);
  b.Face({lowBackL, lowBackR, topBackR, topBackL}, math::kForward);
  b.Face({lowFrontL, lowFrontR, topBackR, topBackL}, glm::normalize(vec3(0.0f, 1.0f, -1.0f)));
  b.Face({lowFrontL, lowBackL, topBackL}, -math::kRight);
  b.Face({lowFrontR, lowBackR, topBackR}, math::kRight);
  return b.Take();
}

MeshData Plane() {
  MeshBuilder b;
  b.Face({{-0.5f, 0.0f, -0.5f}, {0.5f, 0.0f, -0.5f}, {0.5f, 0.0f, 0.5f}, {-0.5f, 0.0f, 0.5f}}, math::kUp);
  return b.Take();
}

const std::map<std::string, std::function<MeshData()>, std::less<>>& Makers() {
  static const std::map<std::string, std::function<MeshData()>, std::less<>> makers = {
      {"box", Box},
      {"cube", Box},
      {"sphere", [] { return RoundedColumn(0.5f, 0.0f); }},
      {"capsule", [] { return RoundedColumn(0.5f, 0.5f); }},
      {"cylinder", Cylinder},
      {"cone", Cone},
      {"torus", Torus},
      {"ramp", Ramp},
      {"plane", Plane},
  };
  return makers;
}

}  // namespace

const MeshData* FindProceduralMesh(std::string_view name) {
  // Render thread only (the main thread): no lock.
  static std::map<std::string, std::unique_ptr<MeshData>, std::less<>> made;
  if (auto it = made.find(name); it != made.end()) return it->second.get();
  const auto& makers = Makers();
  auto maker = makers.find(name);
  if (maker == makers.end()) return nullptr;
  auto mesh = std::make_unique<MeshData>(maker->second());
  mesh->version = 1;
  return made.emplace(std::string(name), std::move(mesh)).first->second.get();
}

}  // namespace sky
