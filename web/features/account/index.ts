// The account and security settings screen.
export { AccountScreen } from "./components/account-screen";
