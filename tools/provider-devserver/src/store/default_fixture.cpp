/*
 * Supplies the seed data as one JSON text, which main parses when no fixture file is named and
 * then passes through the same BuildStateFromFixture checks as a file. Users and redeem codes name
 * plans by id, and that builder does not compare those ids with the plan list, so renaming a plan
 * means changing each mention. Times are day offsets from the moment of building instead of dates,
 * so u-1001 starts with 30 days left and u-1002 starts 10 days past its expiry, whenever the
 * server is run.
 */
#include "tools/provider-devserver/src/store/default_fixture.h"

namespace ferrowyn::devserver {

// The raw string ends only at the closing parenthesis followed by json and a quote, so the text
// can hold plain quotes. A syntax error in it makes json::parse throw in main, which does not
// catch it. Some entries rest on defaults or limits: u-1003 has one device and max_devices 1, so
// it is already full, and u-1004 leaves max_devices out and gets default_max_devices, which is 1.
const char* const kDefaultFixture = R"json({
  "settings": {
    "access_token_ttl_s": 3600,
    "order_paid_after_ms": 5000,
    "default_max_devices": 1,
    "registration_code": "246810",
    "password_reset_code": "135790"
  },
  "release": {
    "version": "1.0.0",
    "build": 1,
    "size_bytes": 52428800,
    "download_host": "127.0.0.1",
    "notes": ["Faster connection start-up.", "Fixes for the tray icon."]
  },
  "node": {
    "address": "127.0.0.1",
    "port": 443,
    "sni": "www.example.com",
    "flow": "xtls-rprx-vision",
    "fingerprint": "chrome",
    "short_id": "6ba85179e30d4fc2"
  },
  "countries": [
    {"code": "HK", "name": "Hong Kong", "flag_emoji": "🇭🇰", "premium_only": false, "online_count": 128},
    {"code": "SG", "name": "Singapore", "flag_emoji": "🇸🇬", "premium_only": false, "online_count": 96},
    {"code": "US", "name": "United States", "flag_emoji": "🇺🇸", "premium_only": false, "online_count": 210},
    {"code": "JP", "name": "Japan", "flag_emoji": "🇯🇵", "premium_only": true, "online_count": 64},
    {"code": "TW", "name": "Taiwan", "flag_emoji": "🇹🇼", "premium_only": false, "online_count": 48}
  ],
  "plans": [
    {"id": "plan-week", "name": "1周", "duration_days": 7, "price_cents": 199, "max_devices": 2},
    {"id": "plan-month", "name": "1个月", "duration_days": 30, "price_cents": 599, "max_devices": 3},
    {"id": "plan-quarter", "name": "3个月", "duration_days": 90, "price_cents": 1599, "max_devices": 5}
  ],
  "users": [
    {
      "id": "u-1001", "email": "demo@ferrowyn.test", "password": "FerrowynDemo1",
      "plan_id": "plan-month", "expires_in_days": 30, "max_devices": 3,
      "devices": [
        {"device_id": "3f0c1a52-7d4e-4b8a-9c61-0a2b3c4d5e6f", "device_name": "办公室笔记本",
         "created_days_ago": 20, "last_seen_days_ago": 1}
      ],
      "referral": {
        "code": "5A1B2C3D4E5F6071", "pending": 2, "qualified": 1, "rewarded": 1,
        "total_days": 7, "monthly_days": 7, "monthly_limit": 30, "inviter_days": 7, "invitee_days": 3,
        "rewards": [
          {"role": "inviter", "days": 7, "status": "granted", "created_days_ago": 5, "new_expiry_in_days": 30},
          {"role": "inviter", "days": 0, "status": "capped", "created_days_ago": 2}
        ]
      }
    },
    {
      "id": "u-1002", "email": "expired@ferrowyn.test", "password": "FerrowynDemo2",
      "plan_id": "plan-month", "expires_in_days": -10, "max_devices": 3
    },
    {
      "id": "u-1003", "email": "full@ferrowyn.test", "password": "FerrowynDemo3",
      "plan_id": "plan-week", "expires_in_days": 5, "max_devices": 1,
      "devices": [
        {"device_id": "9b8a7c6d-5e4f-4a3b-8c2d-1e0f9a8b7c6d", "device_name": "家里的台式机",
         "created_days_ago": 40, "last_seen_days_ago": 3}
      ]
    },
    {
      "id": "u-1004", "email": "banned@ferrowyn.test", "password": "FerrowynDemo4",
      "banned": true, "plan_id": "plan-month", "expires_in_days": 30
    }
  ],
  "redeem_codes": [
    {"code": "FERRO-MONTH-30", "plan_id": "plan-month", "plan_name": "1个月", "days": 30, "max_uses": 100},
    {"code": "FERRO-WEEK-7", "plan_id": "plan-week", "plan_name": "1周", "days": 7, "max_uses": 1}
  ]
})json";

}  // namespace ferrowyn::devserver
