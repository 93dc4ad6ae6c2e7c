# Nothing of the engine's own on Windows yet: its fake-based tests above run as they are.
