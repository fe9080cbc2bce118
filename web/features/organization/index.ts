// The organization screens: the five tabs of tables that manage the library.
export { OrganizationIndex, OrganizationScreen } from "./components/organization-screen";
