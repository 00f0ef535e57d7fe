// Records of the service, filled from its JSON answers by the rules of
// json/json.hpp; each lists its members once in jsonFields().
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "json/json.hpp"

namespace nemta {

// A user of the service; also kept in the session file.
struct User {
  std::string ID;  // empty in an answer of me(): nobody is signed in
  std::string Username;
  std::string Name;

  bool operator==(const User&) const = default;
  static constexpr auto jsonFields() {
    return std::array{
        json::field<&User::ID>("id"),
        json::field<&User::Username>("username"),
        json::field<&User::Name>("name"),
    };
  }
};

// One cookie of the session file: only name and value are kept; the client
// restores it for the whole service address.
struct savedCookie {
  std::string Name;
  std::string Value;

  bool operator==(const savedCookie&) const = default;
  static constexpr auto jsonFields() {
    return std::array{
        json::field<&savedCookie::Name>("name"),
        json::field<&savedCookie::Value>("value"),
    };
  }
};

// The answer of me().
struct Me {
  nemta::User User;
  std::string WSToken;
  std::string WSURL;

  static constexpr auto jsonFields() {
    return std::array{
        json::field<&Me::User>("user"),
        json::field<&Me::WSToken>("ws_token"),
        json::field<&Me::WSURL>("ws_url"),
    };
  }
};

// The other party of a chat.
struct Peer {
  std::string ID;
  std::string Username;
  bool Online = false;

  static constexpr auto jsonFields() {
    return std::array{
        json::field<&Peer::ID>("id"),
        json::field<&Peer::Username>("username"),
        json::field<&Peer::Online>("online"),
    };
  }
};

// One entry of the chat list.
struct Chat {
  std::string ID;
  std::string Title;
  std::string Kind;
  bool IsGroup = false;
  std::optional<nemta::Peer> Peer;
  std::string Preview;
  std::string LastID;
  bool LastMine = false;
  std::int64_t LastTS = 0;
  std::int64_t Unread = 0;
  bool Muted = false;
  bool Pinned = false;
  std::string Draft;
  bool CanSend = false;

  static constexpr auto jsonFields() {
    return std::array{
        json::field<&Chat::ID>("id"),          json::field<&Chat::Title>("title"),
        json::field<&Chat::Kind>("kind"),      json::field<&Chat::IsGroup>("is_group"),
        json::field<&Chat::Peer>("peer"),      json::field<&Chat::Preview>("preview"),
        json::field<&Chat::LastID>("last_id"), json::field<&Chat::LastMine>("last_mine"),
        json::field<&Chat::LastTS>("last_ts"), json::field<&Chat::Unread>("unread"),
        json::field<&Chat::Muted>("muted"),    json::field<&Chat::Pinned>("pinned"),
        json::field<&Chat::Draft>("draft"),    json::field<&Chat::CanSend>("can_send"),
    };
  }
};

// The header of an open conversation.
struct ChatHead {
  // The other party's state.
  struct PeerState {
    bool Online = false;
    std::string Presence;  // ready-made text, shown when not online

    static constexpr auto jsonFields() {
      return std::array{
          json::field<&PeerState::Online>("online"),
          json::field<&PeerState::Presence>("presence"),
      };
    }
  };

  std::string ID;
  std::string Title;
  bool IsGroup = false;
  std::int64_t Members = 0;
  bool CanSend = false;
  std::optional<PeerState> Peer;

  static constexpr auto jsonFields() {
    return std::array{
        json::field<&ChatHead::ID>("id"),
        json::field<&ChatHead::Title>("title"),
        json::field<&ChatHead::IsGroup>("is_group"),
        json::field<&ChatHead::Members>("members"),
        json::field<&ChatHead::CanSend>("can_send"),
        json::field<&ChatHead::Peer>("peer"),
    };
  }
};

// One attachment of a message.
struct Media {
  std::string Type;  // "gif", "image", "video", "voice", "circle", "sticker"; else a file
  std::string Name;
  double Duration = 0;  // seconds

  bool operator==(const Media&) const = default;

  static constexpr auto jsonFields() {
    return std::array{
        json::field<&Media::Type>("type"),
        json::field<&Media::Name>("name"),
        json::field<&Media::Duration>("duration"),
    };
  }
};

// The message a message answers, as quoted inside it.
struct Reply {
  // A quoted time range of a media message, in seconds.
  struct Range {
    double Start = 0;
    double End = 0;

    bool operator==(const Range&) const = default;

    static constexpr auto jsonFields() {
      return std::array{
          json::field<&Range::Start>("start"),
          json::field<&Range::End>("end"),
      };
    }
  };

  std::string ID;
  std::string SenderID;
  std::string Text;
  std::string Kind;
  std::optional<Range> Fragment;  // shown instead of the text when present

  bool operator==(const Reply&) const = default;

  static constexpr auto jsonFields() {
    return std::array{
        json::field<&Reply::ID>("id"),
        json::field<&Reply::SenderID>("sender_id"),
        json::field<&Reply::Text>("text"),
        json::field<&Reply::Kind>("kind"),
        json::field<&Reply::Fragment>("fragment"),
    };
  }
};

// One reaction summary under a message.
struct Reaction {
  std::string Emoji;
  std::int64_t Count = 0;

  bool operator==(const Reaction&) const = default;

  static constexpr auto jsonFields() {
    return std::array{
        json::field<&Reaction::Emoji>("emoji"),
        json::field<&Reaction::Count>("count"),
    };
  }
};

// One message of a conversation.
struct Message {
  std::string ID;
  std::string SenderID;
  bool Mine = false;
  std::string Kind;
  std::string Text;
  bool E2E = false;
  std::vector<nemta::Media> Media;
  std::optional<nemta::Reply> Reply;
  std::vector<Reaction> Reactions;
  std::int64_t TS = 0;
  bool Edited = false;
  bool Deleted = false;
  bool Forwarded = false;

  bool operator==(const Message&) const = default;

  static constexpr auto jsonFields() {
    return std::array{
        json::field<&Message::ID>("id"),
        json::field<&Message::SenderID>("sender_id"),
        json::field<&Message::Mine>("mine"),
        json::field<&Message::Kind>("kind"),
        json::field<&Message::Text>("text"),
        json::field<&Message::E2E>("e2e"),
        json::field<&Message::Media>("media"),
        json::field<&Message::Reply>("reply"),
        json::field<&Message::Reactions>("reactions"),
        json::field<&Message::TS>("ts"),
        json::field<&Message::Edited>("edited"),
        json::field<&Message::Deleted>("deleted"),
        json::field<&Message::Forwarded>("forwarded"),
    };
  }
};

// The answer of messages().
struct MessagesResp {
  ChatHead Chat;
  std::vector<Message> Messages;
  std::map<std::string, User> Users;  // by user id; empty when the answer had none
  std::int64_t PeerRead = 0;
  bool HasMore = false;

  static constexpr auto jsonFields() {
    return std::array{
        json::field<&MessagesResp::Chat>("chat"),
        json::field<&MessagesResp::Messages>("messages"),
        json::field<&MessagesResp::Users>("users"),
        json::field<&MessagesResp::PeerRead>("peer_read_ts"),
        json::field<&MessagesResp::HasMore>("has_more"),
    };
  }
};

// The answer of the sign-in start.
struct loginStart {
  std::string Code;
  std::string PollSecret;
  std::string ConfirmURL;
  std::int64_t ExpiresIn = 0;  // seconds

  static constexpr auto jsonFields() {
    return std::array{
        json::field<&loginStart::Code>("code"),
        json::field<&loginStart::PollSecret>("poll_secret"),
        json::field<&loginStart::ConfirmURL>("confirm_url"),
        json::field<&loginStart::ExpiresIn>("expires_in"),
    };
  }
};

// The answer of a sign-in poll.
struct pollAnswer {
  std::string Status;  // "approved", "denied", "expired", "missing"; else keep polling
  std::string Claim;

  static constexpr auto jsonFields() {
    return std::array{
        json::field<&pollAnswer::Status>("status"),
        json::field<&pollAnswer::Claim>("claim"),
    };
  }
};

// One event of the live socket.
struct LiveEvent {
  std::string Type;  // "typing", "message", "call"; an empty type is dropped
  std::string CID;
  std::string UID;
  std::string Name;

  static constexpr auto jsonFields() {
    return std::array{
        json::field<&LiveEvent::Type>("type"),
        json::field<&LiveEvent::CID>("cid"),
        json::field<&LiveEvent::UID>("uid"),
        json::field<&LiveEvent::Name>("name"),
    };
  }
};

}  // namespace nemta
