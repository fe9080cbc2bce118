// The account and security settings screen.
export { AccountScreen } from "./components/account-screen";
export { SettingRow } from "./components/settings-card";
