"""A stand-in for the Nemta service: its HTTP API and live socket as the
terminal client uses them, Russian demo chats with bots, and a control
interface for tests."""
