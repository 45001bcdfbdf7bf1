// The template course as a designer who copies it sees it: everything it plays with is drawn
// and in its camera's view, every widget lies on the screen, and Enter in the name field does
// what the OK button does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <nlohmann/json.hpp>

#include "apps/skyhop-sim/Simulator.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/physics/Collider.h"
#include "engine/render/RenderComponents.h"
#include "engine/render/SceneDrawList.h"
#include "engine/render/SceneToClip.h"
#include "engine/scene/ObjectPath.h"
#include "engine/ui/WidgetRect.h"
#include "engine/ui/Widgets.h"

namespace sim {
namespace {

/// The template loaded into a simulator and run for one frame, with the warnings and errors
/// logged meanwhile.
class TemplateRun {
 public:
  TemplateRun() {
    sink_ = sky::Log::AddSink([this](sky::LogLevel level, std::string_view text) {
      if (level != sky::LogLevel::Info) complaints.emplace_back(text);
    });
    SimOptions options;
    options.scene = SKYHOP_SOURCE_DIR "/assets/scenes/template-course.json";
    options.offline = true;
    simulator = std::make_unique<Simulator>(options);
    EXPECT_TRUE(simulator->Setup(error) && simulator->StepFrame(error)) << error;
  }
  ~TemplateRun() {
    simulator.reset();
    sky::Log::RemoveSink(sink_);
  }
  sky::Scene& scene() { return simulator->scene(); }
  nlohmann::json Read(const std::string& path) {
    nlohmann::json v;
    EXPECT_TRUE(sky::ReadPath(scene(), path, v, error)) << path << ": " << error;
    return v;
  }

  std::unique_ptr<Simulator> simulator;
  std::vector<std::string> complaints;
  std::string error;

 private:
  int sink_ = 0;
};

bool IsDrawn(const sky::SceneObject& o) {
  if (o.GetComponent<sky::MeshRenderer>()) return true;
  for (const sky::Transform* child : o.transform().children())
    if (child->object().GetComponent<sky::MeshRenderer>()) return true;
  return false;
}

template <class Widget>
void ExpectOnScreen(const sky::Scene& scene, sky::vec2 screen) {
  for (const Widget* widget : scene.FindComponents<Widget>()) {
    const sky::SceneObject& o = widget->object();
    const std::optional<sky::vec4> r = sky::ScreenRectOf(o, screen);
    ASSERT_TRUE(r) << o.name() << " has no RectTransform: it is neither drawn nor tapped";
    EXPECT_TRUE(r->x >= 0 && r->y >= 0 && r->x + r->z <= screen.x && r->y + r->w <= screen.y && r->z > 0 && r->w > 0)
        << o.name() << " at " << r->x << ", " << r->y << " size " << r->z << " x " << r->w;
  }
}

TEST(TemplateCourse, EveryCollidersObjectIsDrawnAndItsCameraSeesAllThatIsDrawn) {
  TemplateRun run;
  for (const sky::Collider* collider : run.scene().FindComponents<sky::Collider>())
    EXPECT_TRUE(IsDrawn(collider->object())) << collider->object().name() << " collides but is not drawn";
  sky::SceneDrawCollector collector;
  sky::SceneDrawList list;
  collector.Collect(run.scene(), list);
  ASSERT_TRUE(list.hasCamera);
  ASSERT_FALSE(list.opaque.empty());
  // The window's 16:9: every corner of every shape lies inside the view.
  const glm::mat4 clip = sky::ProjectionMatrix(list.view, 16.0f / 9.0f) * sky::ViewMatrix(list.view);
  for (const sky::ShapeToDraw& shape : list.opaque)
    for (const glm::vec3& p : shape.mesh->positions) {
      const glm::vec4 c = clip * shape.world * glm::vec4(p, 1.0f);
      const glm::vec3 ndc = glm::vec3(c) / c.w;
      ASSERT_TRUE(c.w > 0 && glm::all(glm::lessThanEqual(glm::abs(ndc), glm::vec3(1.0f))))
          << "a point at " << (shape.world * glm::vec4(p, 1.0f)).z << " along the course is out of view";
    }
  EXPECT_TRUE(run.complaints.empty()) << run.complaints.front();  // no unknown mesh or material
}

TEST(TemplateCourse, EveryWidgetLiesOnTheScreen) {
  TemplateRun run;
  for (const sky::vec2 screen : {sky::vec2(1920, 1080), sky::vec2(1280, 720), sky::vec2(2400, 1080)}) {
    ExpectOnScreen<sky::Text>(run.scene(), screen);
    ExpectOnScreen<sky::Image>(run.scene(), screen);
    ExpectOnScreen<sky::InputField>(run.scene(), screen);
  }
}

TEST(TemplateCourse, EnterInTheNameFieldConfirmsTheNameAsTheOkButtonDoes) {
  for (const ScriptEvent::Kind kind : {ScriptEvent::Kind::Click, ScriptEvent::Kind::Submit}) {
    const bool ok = kind == ScriptEvent::Kind::Click;
    SCOPED_TRACE(ok ? "OK" : "Enter");
    TemplateRun run;
    ASSERT_TRUE(sky::CallOperation(run.scene(), "#finish/EndGameUI.ShowPlayerInputPanel", run.error)) << run.error;
    ASSERT_TRUE(sky::WritePath(run.scene(), "#nameInput/InputField.text", "template-runner", run.error)) << run.error;
    ScriptEvent confirm;
    confirm.kind = kind;
    confirm.target = ok ? "#nameConfirm" : "#nameInput";
    ASSERT_TRUE(run.simulator->ApplyEvent(confirm, run.error)) << run.error;
    // Enter is taken at the input step of the frame after the one it came in.
    for (int frame = 0; frame < 2; ++frame) ASSERT_TRUE(run.simulator->StepFrame(run.error)) << run.error;
    EXPECT_EQ(run.Read("#namePanel.active"), false);
    EXPECT_EQ(run.Read("#endCanvas.active"), true);
  }
}

}  // namespace
}  // namespace sim
