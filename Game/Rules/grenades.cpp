#include "Game/Rules/grenades.h"

namespace lkv {

eng::Vec3 throw_velocity(const eng::Vec3& forward, const eng::Vec3& soldier_velocity) {
    return forward * kThrowSpeed + eng::Vec3{0, kThrowLift, 0} + soldier_velocity * kThrowCarry;
}

GrenadeBounce step_grenade(eng::Vec3& position, eng::Vec3& velocity, float seconds, const eng::Bvh* tree) {
    GrenadeBounce out;
    const eng::Vec3 target = position + velocity * seconds;
    velocity.y -= kGrenadeGravity * seconds;
    if (tree) {
        eng::Bvh::Hit hit;
        tree->ray_cast(hit, position, target);
        if (hit.fraction < 1) {
            out = {true, hit.position, velocity};
            position = hit.position + hit.normal * 2.0f;
            velocity = (velocity - hit.normal * (2.0f * eng::dot(velocity, hit.normal))) * 0.4f;
            return out;
        }
    }
    position = target;
    return out;
}

eng::Vec3 grenade_burst_point(eng::Vec3 start, eng::Vec3 velocity, float fuse, const eng::Bvh* tree) {
    // A NaN fuse flies one step, as a client's does; a longer fuse than a burst may come after
    // its throw is cut to that.
    constexpr float kLongestFuse = 10;
    float left = fuse > kLongestFuse ? kLongestFuse : fuse;
    do {
        left -= kGrenadeStep;
        step_grenade(start, velocity, kGrenadeStep, tree);
    } while (left > 0);
    return start;
}

}  // namespace lkv
