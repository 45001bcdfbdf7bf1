#include "engine/core/Transform.h"

#include <algorithm>
#include <cstring>

#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"

namespace sky {

namespace {
unsigned long long g_poseClock = 0;  // main thread only
unsigned long long NextPoseStamp() { return ++g_poseClock; }
}  // namespace

namespace {

template <class T>
bool SameBits(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

void TellObserver(Transform& t) {
  if (TransformObserver* observer = t.object().scene().transformObserver()) observer->OnTransformChanged(t);
}

}  // namespace

// Setting the value a transform already has (a standing character re-aiming its rays) keeps
// its version, so the world poses cached below it stay valid; the observer still hears of it,
// as of every set.
void Transform::SetLocalPosition(vec3 p) {
  if (SameBits(p, localPosition_)) return TellObserver(*this);
  localPosition_ = p;
  Touch();
}
void Transform::SetLocalRotation(quat q) {
  const quat normalised = glm::normalize(q);
  if (SameBits(normalised, localRotation_)) return TellObserver(*this);
  localRotation_ = normalised;
  Touch();
}
void Transform::SetLocalScale(vec3 s) {
  if (SameBits(s, localScale_)) return TellObserver(*this);
  localScale_ = s;
  Touch();
}

vec3 Transform::position() const {
  if (!parent_) return localPosition_;
  const unsigned long long v = version();
  if (positionVersion_ != v) {
    worldPosition_ = parent_->TransformPoint(localPosition_);
    positionVersion_ = v;
  }
  return worldPosition_;
}

quat Transform::rotation() const {
  if (!parent_) return localRotation_;
  const unsigned long long v = version();
  if (rotationVersion_ != v) {
    worldRotation_ = glm::normalize(parent_->rotation() * localRotation_);
    rotationVersion_ = v;
  }
  return worldRotation_;
}

vec3 Transform::eulerAngles() const {
  const unsigned long long v = version();
  if (eulerVersion_ != v) {
    worldEuler_ = math::ToEuler(rotation());
    eulerVersion_ = v;
  }
  return worldEuler_;
}

vec3 Transform::lossyScale() const { return parent_ ? parent_->lossyScale() * localScale_ : localScale_; }

vec3 Transform::TransformPoint(vec3 local) const {
  vec3 p = localPosition_ + localRotation_ * (localScale_ * local);
  return parent_ ? parent_->TransformPoint(p) : p;
}

vec3 Transform::InverseTransformPoint(vec3 world) const {
  const vec3 inParent = parent_ ? parent_->InverseTransformPoint(world) : world;
  const vec3 unrotated = glm::inverse(localRotation_) * (inParent - localPosition_);
  auto safeDiv = [](float a, float b) { return b != 0.0f ? a / b : 0.0f; };
  return {safeDiv(unrotated.x, localScale_.x), safeDiv(unrotated.y, localScale_.y),
          safeDiv(unrotated.z, localScale_.z)};
}

void Transform::SetPosition(vec3 p) { SetLocalPosition(parent_ ? parent_->InverseTransformPoint(p) : p); }

void Transform::SetRotation(quat q) {
  SetLocalRotation(parent_ ? glm::inverse(parent_->rotation()) * q : q);
}

void Transform::SetPositionAndRotation(vec3 p, quat q) {
  SetPosition(p);
  SetRotation(q);
}

void Transform::DetachFromParent() {
  if (!parent_) return;
  auto& siblings = parent_->children_;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  parent_ = nullptr;
  // The shorter chain could otherwise show the version a cached world pose (here or below)
  // was computed at.
  ownVersion_ = NextPoseStamp();
}

void Transform::SetParent(Transform* newParent, bool keepWorldPose) {
  if (newParent == parent_) return;
  // Refuse cycles: a parent cannot become its own descendant.
  if (newParent && (newParent == this || newParent->IsChildOf(*this))) return;
  const vec3 worldPos = position();
  const quat worldRot = rotation();
  const vec3 worldScale = lossyScale();
  DetachFromParent();
  parent_ = newParent;
  if (parent_) parent_->children_.push_back(this);
  if (keepWorldPose) {
    SetPosition(worldPos);
    SetRotation(worldRot);
    const vec3 ps = parent_ ? parent_->lossyScale() : vec3(1.0f);
    auto safeDiv = [](float a, float b) { return b != 0.0f ? a / b : 0.0f; };
    localScale_ = {safeDiv(worldScale.x, ps.x), safeDiv(worldScale.y, ps.y), safeDiv(worldScale.z, ps.z)};
  }
  Touch();
  owner_->OnParentChanged();
}

Transform* Transform::GetChild(int index) const {
  if (index < 0 || index >= childCount()) return nullptr;
  return children_[static_cast<size_t>(index)];
}

Transform* Transform::Find(std::string_view name) const {
  for (Transform* c : children_)
    if (c->object().name() == name) return c;
  return nullptr;
}

int Transform::GetSiblingIndex() const {
  if (!parent_) return 0;
  const auto& s = parent_->children_;
  return static_cast<int>(std::find(s.begin(), s.end(), this) - s.begin());
}

bool Transform::IsChildOf(const Transform& ancestor) const {
  for (const Transform* t = parent_; t; t = t->parent_)
    if (t == &ancestor) return true;
  return false;
}

// Each change stamps the transform with a fresh clock value, so the newest stamp along the
// chain to the root grows whenever this transform or an ancestor changes.
void Transform::Touch() {
  ownVersion_ = NextPoseStamp();
  TellObserver(*this);
}

unsigned long long Transform::version() const {
  unsigned long long v = ownVersion_;
  for (const Transform* t = parent_; t; t = t->parent_) v = std::max(v, t->ownVersion_);
  return v;
}

}  // namespace sky
